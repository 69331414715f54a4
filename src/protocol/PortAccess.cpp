/*
 * Explains why a serial device could not be opened. ReadPortAccess stats the device, turns its
 * owner and group into names (falling back to the numeric id), keeps its permission bits, and
 * checks the group two ways: membership in the group database, and the credentials this process
 * runs with. PortAccessHintWords chooses one of five messages by testing those facts in a fixed
 * order, and PortAccessHint spells the chosen wording. A failed stat leaves owner empty, which
 * selects the generic message.
 */
#include "protocol/PortAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    // Without a database entry, the numeric id stands in as text.
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// Whether the user is a member of the group by the group database (the login may not carry it yet).
bool ListedInGroup(gid_t gid) {
    // Asks with room for 64 groups first. When there are more, getgrouplist returns -1 and sets
    // count to the number needed, so the second call gets a vector of that size. The user's
    // primary group is passed in, so it is part of the list.
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) {
        return false;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    // Trims to the number actually returned, which can be below 64.
    groups.resize(static_cast<size_t>(count));
    for (const gid_t listed : groups) {
        if (listed == gid) {
            return true;
        }
    }
    return false;
}

// Checks the effective group first, then the supplementary groups; getgroups with a zero size only
// reports how many there are.
bool ProcessCarriesGroup(gid_t gid) {
    if (getegid() == gid) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // The loop runs to got rather than count, so a failed call, which returns -1, matches nothing.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) {
            return true;
        }
    }
    return false;
}

// Four octal digits from bit 9 down: 0660 gives "0660" and 04755 gives "4755". The mode is masked
// to 07777, so four digits hold it all.
std::string Octal(mode_t mode) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3) {
        text += static_cast<char>('0' + ((mode >> shift) & 7));
    }
    return text;
}

}  // namespace

PortAccess ReadPortAccess(const std::string& device) {
    PortAccess access;
    access.device = device;
    struct stat info {};
    if (stat(device.c_str(), &info) != 0) {
        return access;
    }
    access.owner = UserName(info.st_uid);
    access.group = GroupName(info.st_gid);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    access.mode = info.st_mode & 07777;
    access.userInGroup = ListedInGroup(info.st_gid);
    access.loginCarriesGroup = ProcessCarriesGroup(info.st_gid);
    return access;
}

// The tests run in order: no stat result; a group without read and write or the root group; listed
// but not carried; listed and carried. Anything left gets the advice to join the group, including
// a process that carries the group without being listed.
Wording PortAccessHintWords(const PortAccess& access) {
    if (access.owner.empty()) {
        return Phrase("OpenFailure", "Your user needs read and write access to the port.");
    }
    // Both group bits are required: 0660 passes, 0640 does not.
    const bool groupMayUse = (access.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (!groupMayUse || access.group == "root") {
        return Phrase("OpenFailure",
                      "Only %1 may open %2 as it stands (mode %3, group %4): run as %1, or have a udev rule "
                      "give the device to a group of yours.")
            .Arg(access.owner)
            .Arg(access.device)
            .Arg(Octal(access.mode))
            .Arg(access.group);
    }
    if (access.userInGroup && !access.loginCarriesGroup) {
        return Phrase("OpenFailure",
                      "Your user is in the %1 group, but this login does not carry it yet: log out and in "
                      "again (or start a shell with 'newgrp %1').")
            .Arg(access.group);
    }
    if (access.userInGroup) {
        return Phrase("OpenFailure",
                      "The %1 group may open %2 and your login carries it: something else refuses it (a "
                      "security module, or the device's ACL).")
            .Arg(access.group)
            .Arg(access.device);
    }
    return Phrase(
               "OpenFailure",
               "Your user needs access to the port: add it to the %1 group (sudo usermod -aG %1 $USER) and "
               "log in again.")
        .Arg(access.group);
}

std::string PortAccessHint(const PortAccess& access) {
    return PortAccessHintWords(access).Spell();
}
