#include "app/files/FingerImageFile.h"

#include "platform/Edition.h"

#include <QStringList>

#include "app/files/FilePicker.h"
#include "app/workflows/ImageBuffer.h"
#include "operations/Texts.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace {

constexpr char kOpenFilter[] = "BMP File(*.bmp)|*.bmp|All File(*.*)|*.*||";
// The longest path the reader takes, in bytes of the narrow character set.
constexpr size_t MAX_OPEN_PATH = 255;

}  // namespace

QString QtFileFilter(const char* pszFilter) {
    const QStringList parts = QString::fromUtf8(pszFilter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses that end the description.
        const bool named = parts[i].endsWith(QLatin1Char(')')) &&
                           parts[i].contains(QLatin1Char('(') + patterns + QLatin1Char(')'));
        filters << (named ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> PickImageToOpen(QWidget* parent) {
    FilePickRequest request;
    request.kind = FilePickRequest::Open;
    request.filter = QtFileFilter(kOpenFilter);
    request.defaultSuffix = QStringLiteral("bmp");
    request.initialPath = QStringLiteral("Finger.bmp");
    const std::optional<QString> path = PickFile(parent, request);
    if (!path) {
        return std::nullopt;
    }
    return Utf8ToAnsi(path->toStdString());
}

bool LoadFingerImage(const std::string& strPath, FingerImage& image) {
    // A path too long for the reader is not cut short: that would open another file.
    const ImageFileRead read = strPath.size() > MAX_OPEN_PATH
                                   ? ImageFileRead::Unreadable
                                   : ReadFingerImageFile(strPath, IsLegacyEdition(), image);
    if (read != ImageFileRead::Read) {
        ShowMessageBox(read == ImageFileRead::WrongSize ? texts::IMAGE_SIZE_WRONG : texts::LOAD_FAIL, "",
                       MB_OK);
        return false;
    }
    return true;
}
