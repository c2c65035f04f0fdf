#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGenericPlugin>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kPollMilliseconds = 200;

template <typename Widget, typename Match> Widget* FindVisible(Match match)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* candidate = qobject_cast<Widget*>(widget);
        if (candidate && candidate->isVisible() && match(candidate))
            return candidate;
    }
    return nullptr;
}

bool IsOptionsButton(const QAbstractButton* button)
{
    const QString options = QStringLiteral("Options");
    return button->toolTip() == options || button->accessibleName() == options ||
           button->text() == options;
}

// Clicks from the event loop, never from inside the poll, so a modal dialog the click opens
// runs its own loop while the poll keeps going.
void ClickLater(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// The steps of a user who opens the options, ticks the log-in start and applies; each step
// waits until the control it needs is shown. True once the last step is done.
bool DriveOptions(int& step)
{
    if (step == 0) {
        if (auto* options = FindVisible<QAbstractButton>(IsOptionsButton)) {
            ClickLater(options);
            ++step;
        }
    } else if (step == 1) {
        if (auto* box = FindVisible<QCheckBox>([](const QCheckBox* b) {
                return b->text().contains(QStringLiteral("when I log in"));
            })) {
            if (!box->isChecked())
                ClickLater(box);
            ++step;
        }
    } else if (auto* apply = FindVisible<QPushButton>([](const QPushButton* b) {
                   return b->text().remove(QLatin1Char('&')) == QStringLiteral("Apply");
               })) {
        ClickLater(apply);
        return true;
    }
    return false;
}

} // namespace

// Loaded into an unmodified program through QT_QPA_GENERIC_PLUGINS, it plays the user who turns
// on "start when I log in" in the options, so a check can see the autostart entry that the
// installed program itself writes.
class OptionsDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "OptionsDriverPlugin.json")

public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QStringLiteral("ovento-options-driver"), Qt::CaseInsensitive) != 0)
            return nullptr;
        auto* driver = new QObject;
        auto* poll = new QTimer(driver);
        poll->setInterval(kPollMilliseconds);
        QObject::connect(poll, &QTimer::timeout, driver, [poll, step = 0]() mutable {
            if (DriveOptions(step)) {
                poll->stop();
                std::fputs("options-driver: applied\n", stderr);
            }
        });
        QTimer::singleShot(0, poll, qOverload<>(&QTimer::start));
        return driver;
    }
};

#include "OptionsDriverPlugin.moc"
