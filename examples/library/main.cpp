// SPDX-License-Identifier: Apache-2.0
// Enrolls a finger on a simulated module, identifies it and backs the module up:
//   whorlix-example BACKUP-FILE
// Give a serial port as a second argument to do the same on a real module.
#include <cstdio>
#include <optional>

#include <whorlix/Whorlix.h>

namespace {

// Prints the step that failed with the error's text, kind and code, then returns 1 for main to
// return.
int Fail(const char* what, const whorlix::Error& error) {
    std::fprintf(stderr, "%s: %s (%s, code %d)\n", what, error.text.c_str(),
                 whorlix::ErrorKindName(error.kind), error.code);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: whorlix-example BACKUP-FILE [PORT]\n");
        return 2;
    }
    // Declared before module, so the simulator outlives it. It is started only when no port is
    // given.
    std::optional<whorlix::Simulator> simulator;
    whorlix::OpenOptions options;
    if (argc > 2) {
        options.port = argv[2];
    } else {
        auto started = whorlix::Simulator::Start();
        if (!started) {
            return Fail("simulator", started.Failure());
        }
        // options.simulator points into the optional, which stays in place until main returns.
        simulator.emplace(std::move(started).Value());
        options.simulator = &*simulator;
    }

    auto opened = whorlix::Module::Open(options);
    if (!opened) {
        return Fail("open", opened.Failure());
    }
    whorlix::Module module = std::move(opened).Value();
    std::printf("library %s, module of %d templates\n", whorlix::LibraryVersion(), module.Capacity());

    whorlix::Events events;
    // Each text the module's steps hand to the prompt is printed indented, for the person at the
    // sensor.
    events.prompt = [](const std::string& text) { std::printf("  %s\n", text.c_str()); };
    // An unused ID is found first and then given to Enroll.
    const auto id = module.FindEmptyId();
    if (!id) {
        return Fail("find an empty ID", id.Failure());
    }
    if (const auto enrolled = module.Enroll(id.Value(), events); !enrolled) {
        return Fail("enroll", enrolled.Failure());
    }
    std::printf("enrolled ID %d\n", id.Value());

    const auto match = module.Identify(events);
    if (!match) {
        return Fail("identify", match.Failure());
    }
    std::printf("identified ID %d in %d ms\n", match->id, match->matchMs);

    // argv[1] names the backup file. The exit code is 2 for usage, 1 for any failed step and 0
    // when every step succeeds.
    const auto backup = module.Backup(argv[1]);
    if (!backup) {
        return Fail("backup", backup.Failure());
    }
    std::printf("backed up %d templates to %s\n", backup->templates, backup->path.c_str());
    return 0;
}
