#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QSoundEffect>

// The fixed pictures and sounds of the bundle, one global getter each, named as the resource.
// A picture is loaded on first use and held once found; while it is not found every call looks
// again and returns a null QPixmap. The logical size is the size in the name (the SVG's own size);
// the pixels follow the screens' device pixel ratio, so pictures stay crisp on high-density screens.
// Main thread only.
QPixmap ZindrelLogoV3White128();
QPixmap ZindrelLogoV3Black128();
QPixmap twitter16();
QPixmap Twitter_weiss16();
QPixmap facebook16();
QPixmap Facebook_weiss16();
QPixmap PurvanexIconAbout128();
QPixmap hardDiskCleanInverse();
QPixmap hardDiskStop128();
QPixmap PurvanexIcon128();
QPixmap PurvanexIconAbout256();
QPixmap ShareIcon24();
QPixmap ShareIcon_w24();
QPixmap Outline_info24();
QPixmap Info_w24();
QPixmap PrintAllHoch24();
QPixmap PrintAllHoch_w24();
QPixmap Notify_icon32();
QPixmap hdd32();
QPixmap clean32();
QPixmap ReloadBlue32();
QPixmap stop96();
QPixmap PurvanexSilver16();
QPixmap PurvanexSilver_w16();
QPixmap OptionsRahmen16();
QPixmap OptionsRahmen_w16();
QPixmap quit16();
QPixmap quit_w16();
QPixmap Share16();
QPixmap ShareIcon_w16();
QPixmap Info_w16();
QPixmap helpBlauWeiss16();
QPixmap Lock16();
QPixmap ZindrelQuadrat16();

// A loaded sound. Without an audio device playing is silent, never an error.
class Sound {
public:
    explicit Sound(const QString &path);
    ~Sound();
    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    void Play();
    QString path() const { return m_path; }

    // The file at path, or nullptr when it is missing or not a sound we can play.
    static Sound *open(const QString &path);

private:
    QString m_path;
    QPointer<QSoundEffect> m_effect;
};

// Loaded on first use only: whatever that first call gives, a sound or nullptr, is kept for the
// life of the process. The callers own nothing.
Sound *sound_basso();  // "sound_basso.aiff": a refused volume
Sound *burncomplete(); // "burn complete.aif": the end of a cleaning

namespace Pictures {
// Every getter's name, in the order above.
const QStringList &names();
// The Resources folder the getters read: the bundle's, unless a test pointed it elsewhere.
QString resourcesFolder();
void setResourcesFolder(const QString &folder);
// The file a picture is looked up in.
QString picturePath(const QString &name);
// Renders one picture file; null when the file is missing or not a picture.
QPixmap render(const QString &path);
} // namespace Pictures
