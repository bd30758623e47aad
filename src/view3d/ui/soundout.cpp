#include "view3d/ui/soundout.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

TQtSoundOut::TQtSoundOut() = default;
TQtSoundOut::~TQtSoundOut() { Stop(); }

bool TQtSoundOut::Play(const TWave& wave, std::function<void()> finished) {
    Stop();
    QAudioFormat format;
    format.setSampleRate(wave.Rate);
    format.setChannelCount(wave.Channels);
    format.setSampleFormat(wave.Bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format)) return false;
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(reinterpret_cast<const char*>(wave.Samples.data()), int(wave.Samples.size()));
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    finished_ = std::move(finished);
    connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // idle: every sample has been played; stopped: the device failed
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            QTimer::singleShot(0, this, [this] { Finished(); });
    });
    sink_->start(buffer_.get());
    // A device that fails to open says so by its error alone, with no change
    // of state to report: the sound is over before it began.
    if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        Stop();
        return false;
    }
    return true;
}

void TQtSoundOut::Finished() {
    if (!finished_) return;
    auto done = std::move(finished_);
    Stop();
    done();
}

void TQtSoundOut::Stop() {
    finished_ = nullptr;
    if (sink_) {
        sink_->disconnect(this);
        sink_->stop();
    }
    sink_.reset();
    buffer_.reset();
}
