#include "SkypeTextInput.h"

#include "platform/Window.h"
#include "skype/CCallTable.h"
#include "skype/CSkypeClient.h"
#include "skype/CSkypeCommandQueue.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace ovento::fuzz {
namespace {

// These must match the ports written into the set_output and set_capture_mic forms that
// IsParserCommand accepts.
const QString kRemotePort = QStringLiteral("58376");
const QString kMicPort = QStringLiteral("58377");

[[noreturn]] void Fail(const char* broken)
{
    std::fprintf(stderr, "skype text input: %s\n", broken);
    std::abort();
}

void Check(bool holds, const char* broken)
{
    if (!holds)
        Fail(broken);
}

// Read as a signed LPARAM so that -1 passes; the accepted range is -1 through kSlotCount - 1.
bool IsSlotParam(WPARAM wParam)
{
    const LPARAM slot = LPARAM(wParam);
    return slot >= -1 && slot < CCallTable::kSlotCount;
}

// The main window's part: checks what it is told and answers calls as the controller does.
class MainWindowStandIn : public Window
{
public:
    // Any message outside the listed ones, or any value out of range, aborts; only a call status
    // change leads to further calls into the client.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_SKYPE_CALL:
            Check(IsSlotParam(wParam) && lParam >= CSkypeClient::kCallPartnerLearnt &&
                      lParam <= CSkypeClient::kCallTypeLearnt,
                  "call message values");
            if (lParam == CSkypeClient::kCallStatusChanged)
                OnCallStatusChanged(int(LPARAM(wParam)));
            break;
        case WM_SKYPE_DTMF:
            // The DTMF value must fit in 16 bits.
            Check(IsSlotParam(wParam) && lParam >= 0 && lParam <= 0xFFFF, "DTMF message values");
            break;
        case WM_SKYPE_USERSTATUS:
            Check(wParam <= 8 && lParam == 0, "user status message values");
            break;
        case WM_SKYPE_ATTACHED:
        case WM_SKYPE_CONTACTS:
        case WM_SKYPE_CURRENTUSER:
        case WM_SKYPE_VERSION:
        case WM_SKYPE_INCOMING_P2P:
        case WM_SKYPE_INCOMING_PSTN:
            Check(wParam == 0 && lParam == 0, "plain message values");
            break;
        default:
            Fail("a message the main window does not expect");
        }
        return 0;
    }

private:
    // An in-progress call with an id gets its output and microphone sent to the fixed ports, which
    // queues the two alter commands checked later; an ended call with no other active call resets
    // the client.
    static void OnCallStatusChanged(int slot)
    {
        CSkypeClient* client = CSkypeClient::ExistingInstance();
        const CCallTable* calls = CCallTable::GetInstance();
        const int status = calls->GetCallStatusAt(slot);
        const QString id = calls->GetCallId(slot);
        if (status == CALL_STATUS_INPROGRESS && !id.isEmpty()) {
            client->SetOutput(id, kRemotePort);
            client->SetCaptureMic(id, kMicPort);
        } else if (IsEndOfCallStatus(status) && !calls->IsAnyCallActive()) {
            client->Reset();
        }
    }
};

QStringList TakeCommands()
{
    QStringList commands;
    QString text;
    // Drains the whole queue, so each check sees only what was queued since the previous one.
    while (CSkypeCommandQueue::GetInstance()->PopFront(text))
        commands << text;
    return commands;
}

// Accepts "get user ... fullname" and "get call" or "alter call" commands ending in a listed
// query, where alter pairs with exactly the queries containing '='. Example: "alter call 5 status"
// ends in " status", which has no '=', so it is rejected.
bool IsParserCommand(const QString& command)
{
    static const QStringList kCallQueries = {
        QStringLiteral(" status"),
        QStringLiteral(" partner_handle"),
        QStringLiteral(" type"),
        QStringLiteral(" target_identity"),
        QStringLiteral(" conf_participants_count"),
        QStringLiteral(" conf_participant 0"),
        QStringLiteral(" conf_participant 1"),
        QStringLiteral(" set_output soundcard=\"default\" port=\"58376\""),
        QStringLiteral(" set_capture_mic port=\"58377\""),
    };
    if (command.startsWith(QLatin1String("get user ")))
        return command.endsWith(QLatin1String(" fullname"));
    if (!command.startsWith(QLatin1String("get call ")) &&
        !command.startsWith(QLatin1String("alter call ")))
        return false;
    // The first matching suffix decides; no listed query ends with another, so their order does
    // not matter.
    for (const QString& query : kCallQueries) {
        if (command.endsWith(query))
            return command.startsWith(QLatin1String("alter ")) == query.contains(u'=');
    }
    return false;
}

void Attach(CSkypeClient* client)
{
    client->OnAttached();
    // Delivers the events posted so far before the queue is read, so anything their handlers queue
    // is part of this check.
    QCoreApplication::sendPostedEvents();
    const QStringList startUp = {QStringLiteral("get currentuserhandle"),
                                 QStringLiteral("get connstatus"), QStringLiteral("get userstatus"),
                                 QStringLiteral("search friends")};
    // Attaching must queue exactly these four queries, in this order.
    Check(TakeCommands() == startUp, "start-up queries");
}

void Parse(CSkypeClient* client, QByteArrayView line)
{
    client->ParseMessage(QString::fromUtf8(line));
    QCoreApplication::sendPostedEvents();
    const QStringList commands = TakeCommands();
    // A users answer asks once per handle; any other text asks a handful of questions.
    Check(commands.size() <= 8 + line.count(','), "more commands than the text asks for");
    for (const QString& command : commands)
        Check(IsParserCommand(command), "a command of an unknown form");
    Check(CCallTable::GetInstance()->CountCalls() <= CCallTable::kSlotCount, "calls beyond slots");
}

} // namespace

void RunSkypeTextInput(const std::uint8_t* data, std::size_t size)
{
    Check(CSkypeClient::ExistingInstance() == nullptr, "a Skype client already exists");
    MainWindowStandIn mainWindow;
    CSkypeClient* client = CSkypeClient::CreateInstance(&mainWindow);
    const QByteArrayView input(data, qsizetype(size));
    qsizetype from = 0;
    // Using <= makes the text after the last newline a line too, so an empty input or one ending
    // in '\n' ends with an empty line, which attaches; "a\n" gives "a", then an empty line.
    while (from <= input.size()) {
        qsizetype end = input.indexOf('\n', from);
        if (end < 0)
            end = input.size();
        const QByteArrayView line = input.sliced(from, end - from);
        if (line.isEmpty())
            Attach(client);
        else
            Parse(client, line);
        from = end + 1;
    }
    CSkypeClient::DestroyInstance();
}

} // namespace ovento::fuzz
