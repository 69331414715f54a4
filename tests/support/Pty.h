#pragma once
// A pseudo-terminal pair for serial tests. The test plays the device on the master side; the code under
// test opens the slave by its path. Header only, so that test programs which do not use it need not link
// the terminal library. Link with util (openpty).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class Pty {
public:
    // One burst of bytes the master sends after a pause.
    struct Chunk {
        int delayMs;
        std::vector<uint8_t> bytes;
    };

    Pty() {
        char name[128] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        m_path = name;
        // Raw on both sides before anything is sent, or the slave's echo would bounce bytes back.
        MakeRaw(m_master);
        MakeRaw(m_slave);
    }

    ~Pty() {
        Join();
        CloseMaster();
        if (m_slave >= 0) {
            close(m_slave);
        }
    }

    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool IsValid() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_path; }

    bool Send(const std::vector<uint8_t>& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = write(m_master, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Sends the chunks from a thread of their own, each after its pause.
    void SendLater(std::vector<Chunk> chunks) {
        Join();
        m_sender = std::thread([this, chunks = std::move(chunks)] {
            for (const Chunk& chunk : chunks) {
                std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delayMs));
                Send(chunk.bytes);
            }
        });
    }

    void Join() {
        if (m_sender.joinable()) {
            m_sender.join();
        }
    }

    // Bytes the code under test wrote, as many as arrive within the time.
    std::vector<uint8_t> Receive(size_t count, int timeoutMs) const {
        std::vector<uint8_t> bytes;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd pfd{m_master, POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            uint8_t buffer[4096];
            size_t want = std::min(sizeof(buffer), count - bytes.size());
            ssize_t n = read(m_master, buffer, want);
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    // Waits until bytes sent by the master can be read on the slave side (without taking them).
    bool WaitSlaveReadable(int timeoutMs) const {
        pollfd pfd{m_slave, POLLIN, 0};
        return poll(&pfd, 1, timeoutMs) == 1 && (pfd.revents & POLLIN);
    }

    // Hangs up the line, as an unplugged adapter would.
    void CloseMaster() {
        if (m_master >= 0) {
            close(m_master);
            m_master = -1;
        }
    }

    // The line settings as the slave side has them now.
    termios SlaveSettings() const {
        termios tio{};
        tcgetattr(m_slave, &tio);
        return tio;
    }

private:
    static void MakeRaw(int fd) {
        termios tio{};
        if (tcgetattr(fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }

    int m_master = -1;
    int m_slave = -1;  // kept open: it holds the pair together and shows the line settings
    std::string m_path;
    std::thread m_sender;
};

// Bytes first, first + 1, ...: each shows where it came from.
inline std::vector<uint8_t> CountingBytes(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}
