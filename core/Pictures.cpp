/*
 * Finds the resources folder (an override set through setResourcesFolder, else the bundle's
 * resources directory), renders named SVG pictures from its pictures subfolder into pixmaps sized
 * for the screen's pixel density, and loads wave sounds from it. Each picture function made from
 * the PX_PICTURES list keeps its own static pixmap and goes through fetch, so a picture is
 * rendered once it is found and looked for again while it is missing. A sound is decoded as wave
 * data before a sound effect is made for it, and each sound accessor tries loading just once per
 * process.
 */
#include "core/Pictures.h"

#include "platform/Bundle.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QSoundEffect>
#include <QSvgRenderer>
#include <QUrl>
#include <QWaveDecoder>

#include <cmath>

namespace Pictures {

// Returned by reference so setResourcesFolder writes the same string that resourcesFolder reads;
// empty means no override.
static QString &overrideFolder()
{
    static QString folder;
    return folder;
}

QString resourcesFolder()
{
    // A non-empty override always wins, so setting an empty folder brings back the bundle lookup.
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    // Without bundle contents there is no folder, and the empty result makes picturePath and
    // loadOnce find nothing.
    if (Bundle::contentsDir().isEmpty())
        return {};
    return Bundle::resourcesDir();
}

void setResourcesFolder(const QString &folder)
{
    overrideFolder() = folder;
}

QString picturePath(const QString &name)
{
    const QString folder = resourcesFolder();
    if (folder.isEmpty())
        return {};
    // With folder "/R" and name "stop96" this gives "/R/pictures/stop96.svg".
    return folder + QStringLiteral("/pictures/") + name + QStringLiteral(".svg");
}

QPixmap render(const QString &path)
{
    // An empty path, a missing file or a directory gives a null pixmap, which fetch counts as a
    // miss.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QSvgRenderer svg(path);
    // A zero default size would make an empty image, so it counts as a failure too.
    if (!svg.isValid() || svg.defaultSize().isEmpty())
        return {};
    // Drawn for the densest screen, so nothing is scaled up on a high-density display.
    const qreal dpr = qGuiApp ? std::max<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
    const QSize logical = svg.defaultSize();
    // Sizes are rounded up so a fraction of a pixel is not lost: a 16 by 16 picture at ratio 1.5
    // becomes 24 by 24 pixels.
    QImage image(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before drawing to keep the background
    // transparent.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(QPointF(0, 0), image.size()));
    }
    // Marks the image so the pixmap lays out at its logical size, 16 by 16 in the example above.
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(image);
}

// Held once found; a miss keeps nothing, so the next call looks again.
static QPixmap fetch(QPixmap &held, const QString &name)
{
    if (!held.isNull())
        return held;
    held = render(picturePath(name));
    return held;
}

} // namespace Pictures

// Each entry becomes both a global function returning that picture and an item of names(), and its
// name is the SVG file name without the extension, so adding one entry covers all three.
#define PX_PICTURES(X)                                                                                       \
    X(ZindrelLogoV3White128)                                                                                 \
    X(ZindrelLogoV3Black128)                                                                                 \
    X(twitter16)                                                                                             \
    X(Twitter_weiss16)                                                                                       \
    X(facebook16)                                                                                            \
    X(Facebook_weiss16)                                                                                      \
    X(PurvanexIconAbout128)                                                                                  \
    X(hardDiskCleanInverse)                                                                                  \
    X(hardDiskStop128)                                                                                       \
    X(PurvanexIcon128)                                                                                       \
    X(PurvanexIconAbout256)                                                                                  \
    X(ShareIcon24)                                                                                           \
    X(ShareIcon_w24)                                                                                         \
    X(Outline_info24)                                                                                        \
    X(Info_w24)                                                                                              \
    X(PrintAllHoch24)                                                                                        \
    X(PrintAllHoch_w24)                                                                                      \
    X(Notify_icon32)                                                                                         \
    X(hdd32)                                                                                                 \
    X(clean32)                                                                                               \
    X(ReloadBlue32)                                                                                          \
    X(stop96)                                                                                                \
    X(PurvanexSilver16)                                                                                      \
    X(PurvanexSilver_w16)                                                                                    \
    X(OptionsRahmen16)                                                                                       \
    X(OptionsRahmen_w16)                                                                                     \
    X(quit16)                                                                                                \
    X(quit_w16)                                                                                              \
    X(Share16)                                                                                               \
    X(ShareIcon_w16)                                                                                         \
    X(Info_w16)                                                                                              \
    X(helpBlauWeiss16)                                                                                       \
    X(Lock16)                                                                                                \
    X(ZindrelQuadrat16)

// Every generated function has its own held pixmap, shared across calls of that function only.
#define PX_DEFINE_PICTURE(name)                                                                              \
    QPixmap name()                                                                                           \
    {                                                                                                        \
        static QPixmap held;                                                                                 \
        return Pictures::fetch(held, QStringLiteral(#name));                                                 \
    }
PX_PICTURES(PX_DEFINE_PICTURE)
#undef PX_DEFINE_PICTURE

const QStringList &Pictures::names()
{
#define PX_PICTURE_NAME(name) QStringLiteral(#name),
    // Built on the first call and kept, in the order of PX_PICTURES.
    static const QStringList list{PX_PICTURES(PX_PICTURE_NAME)};
#undef PX_PICTURE_NAME
    return list;
}

// The path is not checked here; open checks it before constructing.
Sound::Sound(const QString &path) : m_path(path)
{
    // Owned by the application object, so it goes before the audio back end does.
    m_effect = new QSoundEffect(QCoreApplication::instance());
    m_effect->setSource(QUrl::fromLocalFile(path));
}

Sound::~Sound() = default;

// Devices are asked on every call, so an output attached after loading is used.
void Sound::Play()
{
    // No audio device means silence.
    if (!m_effect || QMediaDevices::audioOutputs().isEmpty())
        return;
    m_effect->play();
}

// The file must open and decode as wave data with a valid format and more than zero bytes, else
// the result is null; otherwise a new Sound is returned for the same path.
Sound *Sound::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QWaveDecoder decoder(&file);
    if (!decoder.open(QIODevice::ReadOnly) || !decoder.audioFormat().isValid() || decoder.size() <= 0)
        return nullptr;
    return new Sound(path);
}

static Sound *loadOnce(bool &loaded, Sound *&permaSound, const QString &fileName)
{
    if (loaded)
        return permaSound;
    // Marked loaded before trying, so a failed load stays null and is not tried again.
    loaded = true;
    const QString folder = Pictures::resourcesFolder();
    // A missing resources folder leaves the sound null for the rest of the process.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return permaSound;
    permaSound = Sound::open(QDir(folder).filePath(fileName));
    return permaSound;
}

// Each sound keeps its own flag and pointer, and later calls return the same Sound or null.
Sound *sound_basso()
{
    static bool loaded = false;
    static Sound *permaSound = nullptr;
    return loadOnce(loaded, permaSound, QStringLiteral("sound_basso.aiff"));
}

Sound *burncomplete()
{
    static bool loaded = false;
    static Sound *permaSound = nullptr;
    return loadOnce(loaded, permaSound, QStringLiteral("burn complete.aif"));
}
