/*
 * Puts this object on the session bus under a fixed name and path, so a second start can call its
 * Activate slot, which runs the show callback. The same constants address that call from the
 * second start. Registration happens in the constructor and is undone in the destructor only when
 * it fully succeeded.
 */
#include "InstanceActivation.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace ovento {
namespace {

const QString kService = QStringLiteral("org.ovento.Recorder");
const QString kPath = QStringLiteral("/org/ovento/Recorder");
const QString kInterface = QStringLiteral("org.ovento.Recorder1");
// The running instance answers from its event loop; one busy with a box still answers.
constexpr int kAnswerMs = 5000;

} // namespace

InstanceActivation::InstanceActivation(std::function<void()> show) : m_show(std::move(show))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The && chain stops at the first failure, so m_serving is true only when there is a bus, the
    // object is exported and the name is ours.
    m_serving = bus.isConnected() &&
                bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                bus.registerService(kService);
}

InstanceActivation::~InstanceActivation()
{
    if (!m_serving)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

bool InstanceActivation::AskRunningInstanceToShow()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // QDBus::Block waits up to kAnswerMs; an error reply (no owner of the name) or a timeout has
    // another type, which gives false.
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Activate")),
        QDBus::Block, kAnswerMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void InstanceActivation::Activate()
{
    if (m_show)
        m_show();
}

} // namespace ovento
