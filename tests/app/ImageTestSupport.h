#pragma once
#include <gtest/gtest.h>

#include <QObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "app/workflows/ImageBuffer.h"
#include "imaging/GrayBmp.h"
#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"
#include "sim/SimFinger.h"
#include "sim/SimModule.h"

// What the image and enrollment tests share: scripted file pickers, a record of the texts the result box
// showed, finger images as files, and readers of the commands the module received.
namespace fingertest {

// Answers the file pickers from a script, one answer per pick, and keeps the requests.
class ScriptedPicker {
public:
    explicit ScriptedPicker(std::vector<std::optional<QString>> answers)
        : m_answers(answers.begin(), answers.end()) {
        m_previous = SetFilePicker([this](QWidget*, const FilePickRequest& request) {
            m_requests.push_back(request);
            if (onPick) {
                onPick();
            }
            std::optional<QString> answer;
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.pop_front();
            }
            return answer;
        });
    }
    ~ScriptedPicker() { SetFilePicker(std::move(m_previous)); }
    ScriptedPicker(const ScriptedPicker&) = delete;
    ScriptedPicker& operator=(const ScriptedPicker&) = delete;

    const std::vector<FilePickRequest>& Requests() const { return m_requests; }
    // Runs at every pick, before it is answered.
    std::function<void()> onPick;

private:
    std::deque<std::optional<QString>> m_answers;
    std::vector<FilePickRequest> m_requests;
    FilePicker m_previous;
};

// Every text the Received Result box showed, in order (line breaks as the box shows them, "\n").
class ResultLog {
public:
    explicit ResultLog(CRidgeonDlg& dlg) {
        auto* box = static_cast<QPlainTextEdit*>(dlg.Control(IDC_RESULT));
        m_connection = QObject::connect(box, &QPlainTextEdit::textChanged, [this, box] {
            m_texts.push_back(box->toPlainText());
            if (onText) {
                onText(m_texts.back());
            }
        });
    }
    ~ResultLog() { QObject::disconnect(m_connection); }
    ResultLog(const ResultLog&) = delete;
    ResultLog& operator=(const ResultLog&) = delete;

    const std::vector<QString>& Texts() const { return m_texts; }
    // The texts without the transfer progress reports.
    std::vector<QString> Prompts() const {
        std::vector<QString> prompts;
        for (const QString& text : m_texts) {
            if (!text.contains(QLatin1Char('%'))) {
                prompts.push_back(text);
            }
        }
        return prompts;
    }
    bool Showed(const QString& text) const {
        return std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end();
    }
    // Runs whenever the box shows a new text.
    std::function<void(const QString&)> onText;

private:
    std::vector<QString> m_texts;
    QMetaObject::Connection m_connection;
};

inline SimImage Capture(uint32_t finger, uint32_t captureNumber) {
    return CaptureFinger(finger, captureNumber, false);
}

inline SimImage Picture(int width, int height, uint8_t seed = 1) {
    SimImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(i * 13 + seed);
    }
    return image;
}

// Writes the image as a grey BMP file in the folder and returns its path.
inline QString WriteBmp(const QTemporaryDir& folder, const QString& name, const SimImage& image) {
    const QString path = folder.filePath(name);
    EXPECT_EQ(SaveGrayBmp(path.toStdString().c_str(), image.width, image.height, image.pixels.data()), 1);
    return path;
}

// The command packets of one code the module received, oldest first.
inline std::vector<SimPacket> Received(const SimModule& module, uint16_t command) {
    std::vector<SimPacket> packets;
    for (const SimPacket& packet : module.ReceivedCommandPackets()) {
        if (GetU16(packet.data() + PKT_COMMAND) == command) {
            packets.push_back(packet);
        }
    }
    return packets;
}

// The first 16-bit value of each received command of this code.
inline std::vector<int> FirstWords(const SimModule& module, uint16_t command) {
    std::vector<int> words;
    for (const SimPacket& packet : Received(module, command)) {
        words.push_back(GetU16(packet.data() + PKT_DATA));
    }
    return words;
}

inline std::vector<uint8_t> CurrentPixels() {
    return std::vector<uint8_t>(g_imageBuffer,
                                g_imageBuffer + static_cast<size_t>(g_imageWidth) * g_imageHeight);
}

}  // namespace fingertest
