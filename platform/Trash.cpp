/*
 * Moves a path to the desktop trash with GIO's g_file_trash and maps success, a not-found error
 * and any other error to the three results. The background variant runs the same Move on a new
 * QThread and hands the outcome back through that thread's finished signal.
 */
#include "Trash.h"

#include <QFile>
#include <QThread>
#include <memory>
#include <utility>

// Qt's headers define "signals" away, and GIO's headers use it as a name.
#undef signals
#include <gio/gio.h>

namespace ovento {

Trash::Result Trash::Move(const QString& path, QString* reason)
{
    if (path.isEmpty())
        return Result::Gone;
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed)
        return Result::Trashed;
    // Only a not-found error counts as Gone; the message is copied before the error is freed.
    const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    if (reason)
        *reason = QString::fromUtf8(error->message);
    g_error_free(error);
    return gone ? Result::Gone : Result::Failed;
}

void Trash::MoveInTheBackground(const QString& path, QObject* context, Done done)
{
    // The shared pair outlives both the thread's lambda and the finished handler, and it reads
    // Failed until Move has stored an outcome.
    auto outcome = std::make_shared<std::pair<Result, QString>>(Result::Failed, QString());
    QThread* worker =
        QThread::create([path, outcome] { outcome->first = Move(path, &outcome->second); });
    QObject::connect(worker, &QThread::finished, context,
                     [outcome, done = std::move(done)] { done(outcome->first, outcome->second); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace ovento
