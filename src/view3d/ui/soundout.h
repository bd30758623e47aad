#pragma once
// Where the 3D view's sounds are played: an interface, so that tests see
// what reaches the audio layer, and the Qt Multimedia output.
#include <QObject>
#include <functional>
#include <memory>

#include "view3d/wave.h"

class ISoundOut {
public:
    virtual ~ISoundOut() = default;
    // Starts a sound (the samples are copied); finished runs once, later,
    // when it has played out or the device gave up. False when it cannot
    // be played at all (finished does not run then).
    virtual bool Play(const TWave& wave, std::function<void()> finished) = 0;
    // Stops the sound playing, if any; finished does not run.
    virtual void Stop() = 0;
};

class QAudioSink;
class QBuffer;

class TQtSoundOut : public QObject, public ISoundOut {
    Q_OBJECT
public:
    TQtSoundOut();
    ~TQtSoundOut() override;
    bool Play(const TWave& wave, std::function<void()> finished) override;
    void Stop() override;

private:
    void Finished();

    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QBuffer> buffer_;
    std::function<void()> finished_;
};
