/*
 * Covers the Save Image and Open Image buttons. A ScriptedPicker, or a custom picker set with
 * SetFilePicker, supplies the path. The tests check the BMP bytes written, the boxes shown, the
 * picker's requests and the globals g_imageWidth, g_imageHeight and g_imageBuffer that hold the
 * current image. SetUp zeroes the size globals and connects over serial, and TakeImage uploads a
 * live capture 242 pixels wide. The pipe and file-size checks rely on mkfifo from sys/stat.h and
 * on the filekinds helpers.
 */
#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "support/FileKinds.h"
#include "tests/app/ImageTestSupport.h"
#include "tests/app/ModuleFixture.h"

using namespace fingertest;

namespace {

class ImageFiles : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        // As at start: no image has arrived yet.
        g_imageWidth = 0;
        g_imageHeight = 0;
        ConnectSerial();
    }

    void TakeImage(uint32_t finger) {
        m_module.PressFinger(finger);
        Click(IDC_UP_IMAGE);
        // Every test that takes an image relies on the module's capture being 242 pixels wide.
        ASSERT_EQ(g_imageWidth, 242);
    }

    std::vector<uint8_t> FileBytes(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    QTemporaryDir m_folder;
};

TEST_F(ImageFiles, SaveBeforeAnyImageWritesTheHeaderAlone) {
    const QString path = m_folder.filePath(QStringLiteral("empty.bmp"));
    ScriptedPicker picker({path});
    Click(IDC_SAVE_IMAGE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save Success"});
    const std::vector<uint8_t> file = FileBytes(path);
    // 1078 bytes is the 14-byte file header, the 40-byte info header and a palette of 256
    // four-byte entries, with no pixel rows.
    ASSERT_EQ(file.size(), 1078u);
    // Offsets 18 and 22 hold the BMP width and height, both 0 because no image has arrived.
    EXPECT_EQ(GetU32(file.data() + 18), 0u) << "width";
    EXPECT_EQ(GetU32(file.data() + 22), 0u) << "height";
    ASSERT_EQ(picker.Requests().size(), 1u);
    const FilePickRequest& request = picker.Requests()[0];
    EXPECT_EQ(request.kind, FilePickRequest::Save);
    EXPECT_EQ(request.filter, QStringLiteral("Image File(*.bmp)"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("bmp"));
    EXPECT_TRUE(request.initialPath.isEmpty());
    // Saving sends nothing to the module.
    EXPECT_TRUE(m_module.ReceivedCommands().empty());
}

TEST_F(ImageFiles, SavedImageOpensAgainUnchanged) {
    TakeImage(5);
    const std::vector<uint8_t> taken = CurrentPixels();
    const QString path = m_folder.filePath(QStringLiteral("finger.bmp"));
    {
        ScriptedPicker picker({path});
        Click(IDC_SAVE_IMAGE);
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save Success"});
    // Rows of 242 pixels are padded to 244 bytes, so the file is 244 * 266 + 1078 = 65982 bytes.
    EXPECT_EQ(FileBytes(path).size(), 65982u);

    // The buffer, the loaded flag and the view are wiped, so only the open can bring the pixels
    // back.
    std::memset(g_imageBuffer, 0, IMAGE_BUFFER_SIZE);
    m_dlg->m_bImageLoaded = 0;
    m_dlg->m_wndFinger->ClearImage();
    ScriptedPicker picker({path});
    Click(IDC_OPEN_IMAGE);
    EXPECT_EQ(BoxTexts().size(), 1u) << "no box besides the save's";
    EXPECT_EQ(CurrentPixels(), taken);
    EXPECT_EQ(m_dlg->m_bImageLoaded, 1);
    EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), 242);
    ASSERT_EQ(picker.Requests().size(), 1u);
    const FilePickRequest& request = picker.Requests()[0];
    EXPECT_EQ(request.kind, FilePickRequest::Open);
    EXPECT_EQ(request.filter, QStringLiteral("BMP File(*.bmp);;All File(*.*)"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("bmp"));
    EXPECT_EQ(request.initialPath, QStringLiteral("Finger.bmp"));
}

TEST_F(ImageFiles, SaveThatCannotCreateTheFileSaysSo) {
    TakeImage(5);
    // The subfolder does not exist, so the file cannot be created.
    ScriptedPicker picker({m_folder.filePath(QStringLiteral("missing/finger.bmp"))});
    Click(IDC_SAVE_IMAGE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save Fail!!!"});
}

TEST_F(ImageFiles, CancelledPickersDoNothing) {
    // Both std::nullopt and an empty path count as a cancel.
    ScriptedPicker picker({std::nullopt, std::nullopt, QString()});
    Click(IDC_SAVE_IMAGE);
    Click(IDC_OPEN_IMAGE);
    Click(IDC_SAVE_IMAGE);
    EXPECT_EQ(picker.Requests().size(), 3u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(m_dlg->m_bImageLoaded, 0);
}

// Width and height are checked each on its own; a file refused leaves the current image as it was.
TEST_F(ImageFiles, OpenAcceptsTheModuleSizesOnly) {
    TakeImage(6);
    const std::vector<uint8_t> current = CurrentPixels();
    const struct {
        const char* name;
        int width;
        int height;
        const char* box;
    } cases[] = {
        {"a.bmp", 200, 258, "Image size is not correct!"},
        {"b.bmp", 242, 200, "Image size is not correct!"},
        {"c.bmp", 400, 400, "Load Fail!!!"},  // more than the image buffer holds
        {"d.jpg", 242, 266, "Load Fail!!!"},  // not a BMP file by its name
        {"e.BMP", 192, 266, nullptr},
        {"f.bmp", 242, 192, nullptr},
        {"g.bmp", 202, 258, nullptr},
    };
    for (const auto& c : cases) {
        // The fill value is the width, so each case's pixels differ from the image before it.
        const SimImage picture = Picture(c.width, c.height, static_cast<uint8_t>(c.width));
        const QString path = WriteBmp(m_folder, QString::fromLatin1(c.name), picture);
        const std::vector<uint8_t> before = CurrentPixels();
        const int beforeWidth = g_imageWidth;
        MessageBoxCapture boxes;
        ScriptedPicker picker({path});
        Click(IDC_OPEN_IMAGE);
        if (c.box != nullptr) {
            EXPECT_EQ(boxes.Boxes().size(), 1u) << c.name;
            EXPECT_EQ(boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text, c.box) << c.name;
            EXPECT_EQ(g_imageWidth, beforeWidth) << c.name;
            EXPECT_EQ(CurrentPixels(), before) << c.name;
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.name;
            EXPECT_EQ(g_imageWidth, c.width) << c.name;
            EXPECT_EQ(g_imageHeight, c.height) << c.name;
            EXPECT_EQ(CurrentPixels(), picture.pixels) << c.name;
            EXPECT_EQ(m_dlg->m_wndFinger->ImageWidth(), c.width) << c.name;
        }
    }
    // The accepted cases replaced the image taken at the start.
    EXPECT_NE(CurrentPixels(), current);
}

TEST_F(ImageFiles, UnreadableFileIsALoadFailure) {
    const QString path = m_folder.filePath(QStringLiteral("broken.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts with BM but holds no picture, and the second path names no file at all.
    file.write("BM not really a picture");
    file.close();
    ScriptedPicker picker({path, m_folder.filePath(QStringLiteral("absent.bmp"))});
    Click(IDC_OPEN_IMAGE);
    Click(IDC_OPEN_IMAGE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Load Fail!!!", "Load Fail!!!"}));
    EXPECT_EQ(m_dlg->m_bImageLoaded, 0);
}

// The save picker adds the default extension to a name typed without one, as the file dialog does: the
// file that comes out must open again.
TEST_F(ImageFiles, NameTypedAloneIsSavedAsAFileThatOpensAgain) {
    TakeImage(7);
    const std::vector<uint8_t> taken = CurrentPixels();
    std::vector<QString> saved;
    // SetFilePicker returns the picker it replaced, which is restored after the clicks. For a save
    // this picker adds the default suffix; for an open it returns the last saved path.
    const FilePicker previous = SetFilePicker([&](QWidget*, const FilePickRequest& request) {
        if (request.kind == FilePickRequest::Save) {
            QString path = m_folder.filePath(QStringLiteral("typed"));
            if (QFileInfo(path).suffix().isEmpty() && !request.defaultSuffix.isEmpty()) {
                path += QLatin1Char('.') + request.defaultSuffix;
            }
            saved.push_back(path);
            return std::optional<QString>(path);
        }
        return saved.empty() ? std::optional<QString>() : std::optional<QString>(saved.back());
    });
    Click(IDC_SAVE_IMAGE);
    std::memset(g_imageBuffer, 0, IMAGE_BUFFER_SIZE);
    m_dlg->m_bImageLoaded = 0;
    Click(IDC_OPEN_IMAGE);
    SetFilePicker(previous);
    ASSERT_EQ(saved.size(), 1u);
    // The typed name "typed" gained ".bmp" from the request's defaultSuffix.
    EXPECT_EQ(saved[0], m_folder.filePath(QStringLiteral("typed.bmp")));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save Success"});
    EXPECT_EQ(m_dlg->m_bImageLoaded, 1);
    EXPECT_EQ(CurrentPixels(), taken);
}

// A pipe chosen to save to or to open is refused at once, not waited on, with the usual failure boxes;
// the current image stays and the pipe stays a pipe.
TEST_F(ImageFiles, APipeIsRefusedAtOnceBySaveAndOpen) {
    TakeImage(5);
    const std::vector<uint8_t> current = CurrentPixels();
    const QString pipe = m_folder.filePath(QStringLiteral("pipe.bmp"));
    const std::string pipePath = QFile::encodeName(pipe).toStdString();
    // mkfifo makes a named pipe. Opening it for reading or writing would block until the other end
    // opens, which ReturnsWithoutWaitingOn detects.
    ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0);
    ScriptedPicker picker({pipe, pipe});
    EXPECT_TRUE(filekinds::ReturnsWithoutWaitingOn(pipePath, [&] { Click(IDC_SAVE_IMAGE); }));
    EXPECT_TRUE(filekinds::ReturnsWithoutWaitingOn(pipePath, [&] { Click(IDC_OPEN_IMAGE); }));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Save Fail!!!", "Load Fail!!!"}));
    EXPECT_EQ(CurrentPixels(), current);
    // The pipe was not replaced by a regular file.
    EXPECT_TRUE(filekinds::IsFifo(pipePath));
}

// A save that cannot finish leaves the image file that was there.
TEST_F(ImageFiles, FailedSaveKeepsTheFileThatWasThere) {
    const QString path = m_folder.filePath(QStringLiteral("kept.bmp"));
    {
        ScriptedPicker picker({path});
        // The first save, made before any image exists, leaves a 1078-byte file holding only the
        // header.
        Click(IDC_SAVE_IMAGE);
    }
    const std::vector<uint8_t> before = FileBytes(path);
    ASSERT_EQ(before.size(), 1078u);
    TakeImage(5);
    {
        // A 4096-byte file size limit keeps the 65982-byte image save from completing.
        filekinds::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        ScriptedPicker picker({path});
        Click(IDC_SAVE_IMAGE);
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Save Success", "Save Fail!!!"}));
    EXPECT_EQ(FileBytes(path), before);
    // Only kept.bmp is in the folder, so the failed save left no other file behind.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
