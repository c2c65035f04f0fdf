#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace ovento {

// The once-per-run check for a newer version: a while after start-up it fetches "ver.ini" from
// the vendor's site and, when that names a newer version than this program's, tells the user.
// Everything runs on the user-interface thread through the network's asynchronous interface, so
// ending the program simply cancels the request.
class CAutoUpdater : public QObject
{
    Q_OBJECT
public:
    enum Result
    {
        UPDATE_NONE = 0,          // the published version is not newer than this one
        UPDATE_NO_CONNECTION = 1, // no network interface is up: nothing was asked
        UPDATE_OPEN_FAILED = 2,   // no answer, or an HTTP error status
        UPDATE_NOT_A_VERSION = 3, // empty, an HTML page, or not a dotted version number
        UPDATE_AVAILABLE = 8,
    };

    static const QString kOwnVersion;

    struct Config
    {
        std::chrono::milliseconds delay = std::chrono::minutes(6);
        // The check gives up once this long has passed since it asked, however the answer
        // trickles in.
        std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
        QUrl baseAddress = DefaultBaseAddress(); // "ver.ini" and "download.htm" lie below it
        std::function<bool()> isConnected = &HasNetworkConnection;
    };

    CAutoUpdater();
    explicit CAutoUpdater(Config config);
    ~CAutoUpdater() override;

    // Starts the delay before the one check; later calls do nothing.
    void ScheduleCheck(QWidget* owner);
    // The program is ending: no request after this, a running one is cancelled and no message
    // is shown.
    void Stop();

    static QUrl DefaultBaseAddress();
    // A network interface other than the loopback is up.
    static bool HasNetworkConnection();
    // The result for a whole answer: its HTTP status (0 when none came) and at most the first
    // 4096 bytes of its body.
    static Result ReadAnswer(int httpStatus, const QByteArray& body);

signals:
    // The check is over; an available update has been announced by then.
    void checked(int result);

private:
    void CheckForUpdate();
    void CancelRequest();
    void OnReadyRead();
    void OnFinished();
    void OnTimeLimit();
    void Finish(Result result);
    void Announce();
    QUrl Address(const QString& file) const;

    Config m_config;
    QPointer<QWidget> m_owner;
    QTimer m_delay;
    QTimer m_timeLimit;
    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    bool m_bStarted = false;
    bool m_bStopped = false;
};

} // namespace ovento
