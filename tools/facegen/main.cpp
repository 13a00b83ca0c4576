// facegen: draws the indicator face (BMP and JPEG), writes its display and key
// maps (MB2) and a starter configuration naming the picture.
#include "FaceArt.h"
#include "face_layout.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// QSaveFile writes to a temporary file and only replaces the target on commit(). A failed open, a
// short write or a failed commit leaves any earlier file in place, prints the error on stderr and
// returns false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "facegen: cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

// This wraps QImage::save so that a failure becomes a message on stderr. A quality of -1 lets the
// image writer pick its default; only the JPEG call passes 92.
bool saveImage(const QImage &img, const QString &path, const char *format, int quality = -1)
{
    if (!img.save(path, format, quality)) {
        std::fprintf(stderr, "facegen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The picture, both maps, into dir.
bool writeAssets(const QDir &dir)
{
    // The face is drawn once, and the same image feeds both the BMP and the JPEG. The && chain
    // stops at the first failed write, so no later file is tried after an error.
    const QImage faceImage = facegen::drawFace();
    return saveImage(faceImage, dir.filePath(QString::fromLatin1(face::PictureBmp)), "BMP")
           && saveImage(faceImage, dir.filePath(QString::fromLatin1(face::PictureJpg)), "JPG", 92)
           && writeFile(dir.filePath(QString::fromLatin1(face::DisplayMapFile)),
                        facegen::encodeMap(facegen::buildDisplayMap()))
           && writeFile(dir.filePath(QString::fromLatin1(face::KeyMapFile)),
                        facegen::encodeMap(facegen::buildKeyMap()));
}

// A starter configuration naming the JPEG face; an existing one is kept, since
// the viewer writes its own settings into it.
bool writeStarterIni(const QDir &dir)
{
    const QString path = dir.filePath(QString::fromLatin1(face::StarterIni));
    if (QFile::exists(path))
        return true;
    // The file has CRLF line endings and a [General] section whose BackgroundImage key names
    // face::PictureJpg. The file name is relative, so it points at the JPEG written beside it.
    return writeFile(path, QByteArray("[General]\r\nBackgroundImage=") + face::PictureJpg + "\r\n");
}

// The program's icon at every size, as the hicolor icon theme lays it out:
// DIR/NxN/apps/NAME.png.
bool writeIcons(const QDir &dir, const QString &name)
{
    // Each size in facegen::AppIconSizes gets its own subfolder; a size of 48 would give
    // "48x48/apps". mkpath also creates any missing parents, including dir itself. The first
    // failure stops the loop and returns false.
    for (int size : facegen::AppIconSizes) {
        const QString sub = QStringLiteral("%1x%1/apps").arg(size);
        if (!dir.mkpath(sub) || !saveImage(facegen::drawAppIcon(size), dir.filePath(sub + QLatin1Char('/') + name + QStringLiteral(".png")), "PNG"))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // Runs at build time, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef Q_OS_UNIX
    // When XDG_RUNTIME_DIR is unset, a per-user folder named with the uid is made under the temp
    // directory and limited to owner access before it is exported. If either step fails, the
    // variable stays unset and the run goes on.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::temp().filePath(QStringLiteral("facegen-runtime-%1").arg(getuid()));
        if (QDir().mkpath(runtime)
            && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
#endif
    // The environment variables above must be in place before QGuiApplication is built, because
    // the platform plugin is chosen during construction.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("facegen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Draws the indicator face and writes, into the output folder, the face picture (BMP and JPEG), "
        "the display map and key map (MB2) and, when none exists, a starter configuration naming the picture."));
    parser.addHelpOption();
    const QCommandLineOption outDir(QStringLiteral("out-dir"), QStringLiteral("Write the picture and both maps into DIR."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption ini(QStringLiteral("ini"), QStringLiteral("Write the starter configuration into DIR unless one exists."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption preview(QStringLiteral("preview"),
                                     QStringLiteral("Write the face with display segments lit through the map to FILE (PNG)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption segments(QStringLiteral("segments"),
                                      QStringLiteral("For --preview: the front-panel hex text to light (default: every segment)."),
                                      QStringLiteral("HEX"));
    const QCommandLineOption icons(QStringLiteral("icons"),
                                   QStringLiteral("Write the program's icon at every size into DIR (hicolor layout)."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption iconName(QStringLiteral("icon-name"),
                                      QStringLiteral("For --icons: the icon's file name without .png."),
                                      QStringLiteral("NAME"), QStringLiteral("z810viewer"));
    parser.addOptions({outDir, ini, preview, segments, icons, iconName});
    // process() answers --help by itself and exits on an unknown option or a missing option value.
    parser.process(app);

    // The run exits with 2 when none of the four actions is given, which is distinct from 1 for a
    // failed write. --segments and --icon-name only refine other actions, so they do not count
    // here.
    if (!parser.isSet(outDir) && !parser.isSet(ini) && !parser.isSet(preview) && !parser.isSet(icons)) {
        std::fprintf(stderr, "facegen: nothing to do; give --out-dir, --ini, --icons or --preview (see --help)\n");
        return 2;
    }
    // Every requested action still runs after an earlier one fails. The new step is evaluated
    // first, and the trailing "&& ok" keeps any earlier failure, so the exit code is 0 only when
    // all of them succeed.
    bool ok = true;
    if (parser.isSet(outDir)) {
        QDir dir(parser.value(outDir));
        ok = dir.mkpath(QStringLiteral(".")) && writeAssets(dir) && ok;
    }
    if (parser.isSet(ini)) {
        QDir dir(parser.value(ini));
        ok = dir.mkpath(QStringLiteral(".")) && writeStarterIni(dir) && ok;
    }
    if (parser.isSet(icons))
        ok = writeIcons(QDir(parser.value(icons)), parser.value(iconName)) && ok;
    if (parser.isSet(preview)) {
        // The preview draws the face and builds the display map afresh, independent of --out-dir.
        // The --segments value is passed to renderLit unchanged, as Latin-1 bytes.
        const QImage lit = facegen::renderLit(facegen::drawFace(), facegen::buildDisplayMap(),
                                              parser.value(segments).toLatin1());
        ok = saveImage(lit, parser.value(preview), "PNG") && ok;
    }
    return ok ? 0 : 1;
}
