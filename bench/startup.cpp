// Time from process start to the first painted main window on the offscreen platform, and resident memory
// at that moment. The program starts itself as a child for each run and reports the median of five.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/dialog/RidgeonDlg.h"

namespace {

long ResidentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Reports on the first paint of the window and ends the child.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(int fd) : m_fd(fd) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            char line[64];
            const int n = std::snprintf(line, sizeof(line), "%ld\n", ResidentKilobytes());
            if (write(m_fd, line, static_cast<size_t>(n)) != n) {
                std::_Exit(3);
            }
            std::_Exit(0);
        }
        return false;
    }

private:
    int m_fd;
};

int Child(int fd) {
    int argc = 1;
    char name[] = "startup";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    CRidgeonDlg dialog;
    FirstPaint probe(fd);
    dialog.installEventFilter(&probe);
    dialog.show();
    return application.exec();
}

// One start: milliseconds to the first paint and resident kilobytes then; false when the child failed.
bool MeasureOnce(const char* self, double& ms, long& kilobytes) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        char fd[16];
        std::snprintf(fd, sizeof(fd), "%d", pipeFds[1]);
        execl(self, self, "--child", fd, static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(pipeFds[1]);
    char line[64] = {};
    const ssize_t n = read(pipeFds[0], line, sizeof(line) - 1);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    kilobytes = std::atol(line);
    return n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        return Child(std::atoi(argv[2]));
    }
    std::vector<double> times;
    std::vector<long> sizes;
    for (int run = 0; run < 5; ++run) {
        double ms = 0;
        long kilobytes = 0;
        if (!MeasureOnce("/proc/self/exe", ms, kilobytes)) {
            std::fprintf(stderr, "startup: the window did not come up\n");
            return 1;
        }
        times.push_back(ms);
        sizes.push_back(kilobytes);
    }
    std::sort(times.begin(), times.end());
    std::sort(sizes.begin(), sizes.end());
    std::printf("startup_ms: %.0f ms\n", times[times.size() / 2]);
    std::printf("startup_rss_mb: %.1f MB\n", sizes[sizes.size() / 2] / 1024.0);
    return 0;
}
