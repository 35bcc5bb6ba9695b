#pragma once
// The exchange gate of control mode. While a menu, a dialog, a drop-down list, a window move or
// marker work runs its own loop, the live exchange waits: whoever needs that quiet holds an
// ExchangePause for as long as it needs it. The main window owns the one gate for its whole
// life, with or without a live document; the gate is open while nobody holds a pause. Pauses
// are taken and given back, and isOpen() is read, on the window's thread; the live loop hands
// the device's thread a flag of its own, which it sets there as the gate opens and closes.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

class ExchangeGate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isOpen() const { return pauses_.load() == 0; }

Q_SIGNALS:
    // The first pause closed the gate (false), or the last one gave it back (true).
    void openChanged(bool open);

private:
    friend class ExchangePause;
    void pause()
    {
        if (pauses_.fetch_add(1) == 0)
            Q_EMIT openChanged(false);
    }
    void resume()
    {
        if (pauses_.fetch_sub(1) == 1)
            Q_EMIT openChanged(true);
    }

    std::atomic<int> pauses_{0};
};

// Keeps the gate closed for its own lifetime. A pause that spans several handlers lives in a
// std::optional<ExchangePause> of the object that takes it. A pause that outlives the gate (a
// menu of the main window still open while the window goes) has nothing to give back.
class ExchangePause
{
public:
    explicit ExchangePause(ExchangeGate &gate) : gate_(&gate) { gate.pause(); }
    ~ExchangePause()
    {
        if (gate_)
            gate_->resume();
    }
    ExchangePause(const ExchangePause &) = delete;
    ExchangePause &operator=(const ExchangePause &) = delete;

private:
    QPointer<ExchangeGate> gate_;
};

// A pause of the gate for the caller's scope, or none without a gate (a part used on its own).
inline std::optional<ExchangePause> pauseOf(ExchangeGate *gate)
{
    if (!gate)
        return std::nullopt;
    return std::optional<ExchangePause>(std::in_place, *gate);
}

// Holds a pause of the gate from one signal of `sender` to another: a menu from aboutToShow to
// aboutToHide, a drop-down list from its drop-down to its close-up. The sender's end gives a
// pause still held back.
template <typename Sender, typename Begin, typename End>
void pauseBetween(Sender *sender, Begin begin, End end, ExchangeGate &gate)
{
    auto pause = std::make_shared<std::optional<ExchangePause>>();
    QObject::connect(sender, begin, sender, [pause, &gate] {
        if (!*pause)
            pause->emplace(gate);
    });
    QObject::connect(sender, end, sender, [pause] { pause->reset(); });
}
