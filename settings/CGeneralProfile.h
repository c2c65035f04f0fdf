#pragma once

#include "platform/ProcessSingleton.h"
#include "settings/CProfileBase.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace ovento {

// All user settings of the recorder, one object for the whole process, shared by the controller
// and the main window; Save writes every field back. The options dialog edits a copy of its own
// and hands it over only on Apply.
class CGeneralProfile final : public CProfileBase, public ProcessSingleton<CGeneralProfile>
{
public:
    // Built with the defaults; nothing is read until Load.
    CGeneralProfile();

    // Reads all ten values; a missing one is stored with the field's current value. True.
    bool Load() override;
    // Writes all ten values, but only once m_bDirty is set. False when one could not be
    // written (the settings store has told the user).
    bool Save() override;
    void SetDefaults() override;

    // Takes the nine settings the options dialog edits (all but the window position).
    void CopyOptionsFrom(const CGeneralProfile& other);

    // The autostart entry that starts this executable when the user logs on. An existing
    // entry is kept whatever it holds (true); false when no entry can be written.
    bool SetAutoStart();
    // True when no entry is left: none was there, or it has been deleted.
    bool RemoveAutoStart();

    // The choices a recording uses. Each is the stored index when it names one of the
    // setting's choices, else the setting's default; the fields keep what was stored, so the
    // options dialog shows no choice selected for an index out of range.
    std::int32_t RecordingRecSide() const;
    std::int32_t RecordingAMode() const;
    std::int32_t RecordingABitrate() const;
    std::int32_t RecordingASample() const;
    // The folder a recording goes to: "sfolder", or the default recording folder when it is
    // empty or not an absolute path, so a recording never lands at the root of the file system
    // or in whatever folder the program was started from.
    QString RecordingSFolder() const;

    // The numbers of a "position" text, at most four: "10,,20,410,118" gives 10, 20, 410,
    // 118; a piece without digits gives 0.
    static std::vector<int> ParsePosition(const QString& text);
    // left, top, right, bottom as "%d,%d,%d,%d".
    static QString FormatPosition(int left, int top, int right, int bottom);

    bool m_bAutoStart;        // "autostart"
    QString m_strPosition;    // "position": the main window's rectangle
    bool m_bNotifyCov;        // "notifycov": to the front when a conversation starts
    bool m_bNotifyFinish;     // "notifyfinish": to the front when a recording finishes
    bool m_bRecType;          // "rectype": true records calls automatically
    bool m_bDesktopCalls;     // "dcall": also record calls made in other programs
    std::int32_t m_nRecSide;  // "recside": 0 both, 1 my side, 2 (or other) the remote side
    QString m_strSFolder;     // "sfolder": where the MP3 files go
    std::int32_t m_nAMode;    // "amode": 0 mono, 1 stereo, 2 joint stereo
    std::int32_t m_nABitrate; // "abitrate": 0..5 for 32, 64, 96, 128, 192, 256 kbit/s
    std::int32_t m_nASample;  // "asample": 0..3 for 16000, 32000, 44100, 48000 Hz

private:
    QString ConfigKey() const { return m_strKey + QStringLiteral("config"); }
    // One diagnostic line for each index setting that names none of its choices.
    void ReportIndexesOutOfRange() const;
};

} // namespace ovento
