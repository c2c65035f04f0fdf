#pragma once

#include <QObject>
#include <functional>

namespace ovento {

// The running instance's door on the session bus: a second start of the program knocks on it,
// and the running instance shows its window, so a window that no tray or taskbar brings back
// is never lost to the user. Name org.ovento.Recorder, object /org/ovento/Recorder, method
// org.ovento.Recorder1.Activate().
class InstanceActivation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ovento.Recorder1")
public:
    // Serves the door while the object lives; `show` runs on this object's thread at each knock.
    explicit InstanceActivation(std::function<void()> show);
    ~InstanceActivation() override;

    // Whether the door is on the bus (there may be no bus at all).
    bool IsServing() const { return m_serving; }

    // From a second start: asks the running instance to show its window and waits for it to
    // take the request; false when no instance answered.
    static bool AskRunningInstanceToShow();

public slots:
    void Activate();

private:
    std::function<void()> m_show;
    bool m_serving = false;
};

} // namespace ovento
