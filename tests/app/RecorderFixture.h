#pragma once

#include "app/CActiveRecording.h"
#include "app/CKelvaroDlg.h"
#include "history/RecordInfo.h"
#include "tests/app/SkypeSimFixture.h"
#include "tests/support/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace ovento::test {

// The history as the record.xml of that home holds it; empty when there is no file.
std::vector<RecordInfo> ReadHistory(const TempHome& home);

// The recorder's main window in this process, beside skype-sim.
class RecorderFixture : public SkypeSimFixture
{
protected:
    struct Setup
    {
        bool automatic = true; // "rectype"
        int recSide = 0;       // "recside"
        // The active recording's clock; the system clock when empty.
        CActiveRecording::Clock clock = {};
        // "sfolder"; RecordFolder() when not given.
        std::optional<QString> folder = {};
    };

    void TearDown() override;

    // Starts the recorder with the settings, then the sim on the scenario. The scenario
    // begins once the recorder has attached and asked for its friends.
    void Play(const QString& scenario, const Setup& setup);

    // Waits until the recorder has handled everything the sim sent before the checkpoint.
    bool ReachCheckpoint(const QString& name);
    int State() const;
    bool IsEnabled(int controlId) const;
    // A click on the button (which must be enabled).
    void Click(int controlId);
    // A command of the main window as a control sends it, whether the control is enabled.
    void Command(int controlId);

    std::vector<RecordInfo> History() const { return ReadHistory(m_home); }
    bool WaitForHistory(std::size_t count);

    std::unique_ptr<CKelvaroDlg> m_dialog;
};

} // namespace ovento::test
