#pragma once
#include <string>

// The symbolic link under which whorlix-sim offers its pseudo-terminal, so that a host can open a fixed
// path. It takes a path only where nothing stands, or where a symbolic link to a pseudo-terminal stands:
// one left behind by a simulator that ended without removing it, or one that another simulator still
// runs on and that this one takes over. Anything else at the path is left alone.
class SimPtyLink {
public:
    SimPtyLink() = default;
    ~SimPtyLink();
    SimPtyLink(const SimPtyLink&) = delete;
    SimPtyLink& operator=(const SimPtyLink&) = delete;

    // Makes `path` a symbolic link to the terminal `target`. Empty on success; otherwise why the path was
    // not taken, and nothing was changed.
    std::string Create(const std::string& path, const std::string& target);
    // Removes the link, but only while it still points at this link's terminal: another simulator may
    // have taken the path over since. Safe to call more than once.
    void Remove();

private:
    std::string m_path;
    std::string m_target;
};

// True when `path` is a symbolic link that points at a pseudo-terminal: into /dev/pts/, or at a terminal
// device of the pseudo-terminal kind.
bool IsLinkToPty(const std::string& path);
