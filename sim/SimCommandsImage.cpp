/*
 * Answers the simulated module's sensor and image commands. The sensor has to be switched on for
 * detection and capture, and m_sensorOnAt stamps when it came on. A capture puts an image in
 * m_image, taken from m_pressedImage when set or made by CaptureFinger. Uploads and downloads of
 * images go either through m_raw when m_rawBulk is set, or as numbered data packets tracked with
 * m_phase and m_nextChunk. A completed download becomes m_image and is also kept in m_downloaded.
 */
#include <algorithm>

#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "sim/SimFinger.h"
#include "sim/SimModule.h"

// The module's sensor and image commands: switching the sensor, finger detection, capture, image upload
// and download, sensor adjustment.

void SimModule::OnSwitchSensor(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    const uint16_t value = GetU16(x.data);
    if (value > 1) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    // Stamped only on a change from off to on, so switching on again while on keeps the earlier
    // time.
    if (value == 1 && !m_sensorOn) {
        m_sensorOnAt = GetTickCount64();
    }
    m_sensorOn = value == 1;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnIsPressFinger(Exchange& x) {
    // Detection needs the sensor switched on; otherwise the mode error is answered.
    if (!m_sensorOn) {
        Reply(x, ERR_INVALID_OPERATION_MODE);
        return;
    }
    bool smeared = false;
    const uint8_t present = FingerOnSensor(smeared) ? 1 : 0;
    Reply(x, ERR_SUCCESS, &present, 1);
}

void SimModule::OnCaptureImage(Exchange& x) {
    if (!m_sensorOn) {
        Reply(x, ERR_INVALID_OPERATION_MODE);
        return;
    }
    bool smeared = false;
    // Read before FingerOnSensor is called; m_autoCaptureAt is stamped only when no finger is set
    // in m_finger.
    const bool pressedByTimer = !m_finger;
    const std::optional<uint32_t> finger = FingerOnSensor(smeared);
    if (!finger) {
        Reply(x, ERR_FP_NOT_DETECTED);
        return;
    }
    // m_captures is passed before it is incremented, so successive captures get indexes 0, 1, 2
    // and so on.
    m_image = m_pressedImage ? *m_pressedImage : CaptureFinger(*finger, m_captures, smeared);
    ++m_captures;
    if (pressedByTimer) {
        m_autoCaptureAt = GetTickCount64();
    }
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnUpImage(Exchange& x) {
    if (!NeedPayload(x, 1)) {
        return;
    }
    const uint8_t type = x.data[0];
    // Type 0 is the full image and 1 a quarter image; other types are refused.
    if (type > 1) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    if (m_image.IsEmpty()) {
        Reply(x, ERR_FP_NOT_DETECTED);
        return;
    }
    const SimImage image = type == 0 ? m_image : QuarterImage(m_image);
    uint8_t values[4];
    PutU16(values, static_cast<uint16_t>(image.width));
    PutU16(values + 2, static_cast<uint16_t>(image.height));
    // The width and height go in the plain answer before any pixels.
    Reply(x, ERR_SUCCESS, values, sizeof(values));
    if (m_rawBulk) {
        m_rawImageOut = image.pixels;
        m_raw = Raw::UpImage;
        return;
    }
    std::vector<uint8_t> chunk(2 + SIM_IMAGE_CHUNK);
    // Each packet holds a 2-byte index followed by up to SIM_IMAGE_CHUNK pixels. An image of two
    // and a half chunks goes out as indexes 0, 1 and 2, the last one half full.
    for (size_t from = 0, index = 0; from < image.pixels.size(); from += SIM_IMAGE_CHUNK, ++index) {
        const size_t count = std::min(SIM_IMAGE_CHUNK, image.pixels.size() - from);
        PutU16(chunk.data(), static_cast<uint16_t>(index));
        std::copy(image.pixels.begin() + static_cast<long>(from),
                  image.pixels.begin() + static_cast<long>(from + count), chunk.begin() + 2);
        ReplyData(x, ERR_SUCCESS, chunk.data(), 2 + count);
    }
}

void SimModule::OnDownImage(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int width = GetU16(x.data);
    const int height = GetU16(x.data + 2);
    // Both dimensions must be at least 1 and within the maximums.
    if (width == 0 || height == 0 || width > SIM_IMAGE_MAX_WIDTH || height > SIM_IMAGE_MAX_HEIGHT) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    m_incoming = SimImage();
    m_incoming.width = width;
    m_incoming.height = height;
    // Zero-filled at full size, so each chunk is copied into place by its offset.
    m_incoming.pixels.assign(static_cast<size_t>(width) * height, 0);
    m_nextChunk = 0;
    if (m_rawBulk) {
        m_raw = Raw::DownImage;
    } else {
        m_phase = Phase::DownImage;
        m_phaseCommand = x.command;
    }
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnDownImageData(Exchange& x) {
    const size_t from = static_cast<size_t>(m_nextChunk) * SIM_IMAGE_CHUNK;
    const size_t count = std::min(SIM_IMAGE_CHUNK, m_incoming.pixels.size() - from);
    // Only the next chunk in order is accepted, with exactly its expected size. The last chunk is
    // shorter, for example half size when the image holds two and a half chunks. A mismatch ends
    // the transfer.
    if (x.size != 2 + count || GetU16(x.data) != m_nextChunk) {
        m_phase = Phase::None;
        ReplyData(x, ERR_INVALID_PARAM);
        return;
    }
    std::copy(x.data + 2, x.data + 2 + count, m_incoming.pixels.begin() + static_cast<long>(from));
    ++m_nextChunk;
    if (from + count == m_incoming.pixels.size()) {
        m_phase = Phase::None;
        // Copied into m_image first, because m_incoming is moved into m_downloaded on the next
        // line.
        m_image = m_incoming;
        m_downloaded = std::move(m_incoming);
        m_incoming = SimImage();
    }
    ReplyData(x, ERR_SUCCESS);
}

void SimModule::OnAdjustSensor(Exchange& x) {
    // HandlePacket holds the answer back for the adjustment time.
    Reply(x, ERR_SUCCESS);
}
