#pragma once
#include <cstdint>
#include <string>
#include <vector>

// tshark run on the tree's dissector (packaging/wireshark/whorlix.lua) in a folder of its own: a copy of
// the dissector, the captures the tests write, an empty plugin folder and an empty home, so that neither an
// installed copy of the dissector nor anyone's preferences come in. tshark refuses WIRESHARK_PLUGIN_DIR
// to root, so run as root (as CI is) it runs as nobody, and everything in the folder is readable by all.
class TsharkFolder {
public:
    TsharkFolder();
    ~TsharkFolder();
    TsharkFolder(const TsharkFolder&) = delete;
    TsharkFolder& operator=(const TsharkFolder&) = delete;

    // Empty once the folder is ready; else what went wrong.
    const std::string& Error() const { return m_error; }

    // Writes a capture into the folder; its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes);

    struct Outcome {
        int status = -1;  // the exit status; 127 when tshark could not be started
        std::string out;
        std::string err;
    };
    // tshark ARGS with the dissector loaded (-X lua_script:...).
    Outcome Run(const std::vector<std::string>& args) const;

private:
    std::string m_folder;
    std::string m_dissector;
    std::string m_error;
};

// The path of tshark on PATH; empty when there is none.
std::string TsharkPath();

// Lines of tab-separated fields, as tshark -T fields writes them.
std::vector<std::vector<std::string>> FieldRows(const std::string& out);
