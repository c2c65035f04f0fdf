#pragma once

#include "app/CDesktopCallSource.h"
#include "app/CRecordingController.h"
#include "app/CSkypeCallSource.h"
#include "history/CRecordingJournal.h"
#include "history/RecordInfo.h"
#include "platform/Window.h"
#include "tests/app/SkypeSimFixture.h"

#include <memory>
#include <optional>
#include <vector>

namespace ovento::test {

// The recording controller with its real call sources and no window: Skype's calls from
// skype-sim, calls in other programs from whatever sound server the test started (none by
// default). What the controller tells the window is kept for the test.
class ControllerFixture : public SkypeSimFixture
{
protected:
    struct Setup
    {
        bool automatic = true;     // "rectype"
        int recSide = 0;           // "recside"
        bool desktopCalls = false; // "dcall"
    };

    void TearDown() override;

    // Makes the controller with its sources; Skype attaches once Play starts the sim.
    void Start(const Setup& setup);
    // Starts the sim on the scenario, which begins once the recorder asked for its friends.
    void Play(const QString& scenario);

    // Waits until the controller has handled everything the sim sent before the checkpoint.
    bool ReachCheckpoint(const QString& name);
    bool WaitForEntries(std::size_t count);
    // Until the controller has heard that Skype went away.
    bool WaitForSkypeGone();

    int State() const;

    // What the controller told the window last.
    std::optional<int> m_status;
    bool m_bRecordEnabled = false;
    // The entries of the recordings finished, in the order they finished.
    std::vector<RecordInfo> m_entries;

    std::unique_ptr<CRecordingJournal> m_journal;
    std::unique_ptr<CSkypeCallSource> m_skypeCalls;
    std::unique_ptr<CDesktopCallSource> m_desktopCalls;
    std::unique_ptr<CRecordingController> m_controller;

private:
    // Where the Skype source hands Skype's messages on: the user line, for the checkpoints;
    // empty while no Skype is attached.
    class UserLine : public Window
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
        QString m_strUser;
    };

    UserLine m_userLine;
};

} // namespace ovento::test
