/*
 * Builds lame's argument list once from the recorder's settings, runs it as a child process and
 * reaps it together with its resource usage to give its CPU time. Spawn and Wait go in pairs; Wait
 * gives -1 for a failed spawn, an abnormal end or a nonzero exit status.
 */
#include "LameCommand.h"

#include <QString>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ovento::bench {

namespace {

const char* ModeLetter(int mode)
{
    // 0 gives mono, 2 joint stereo, and any other value, 1 included, stereo.
    return mode == 0 ? "m" : mode == 2 ? "j" : "s";
}

} // namespace

LameCommand::LameCommand(int sampleRate, int bitRate, int mode, const std::string& input,
                         const std::string& output)
    : m_args{"lame",
             "--quiet",
             "-r",
             "-s",
             "16",
             "--bitwidth",
             "16",
             "--signed",
             "--little-endian",
             "-m",
             ModeLetter(mode),
             "--cbr",
             "-b",
             std::to_string(bitRate),
             "--resample",
             QString::number(sampleRate / 1000.0).toStdString(),
             "-q",
             "4",
             "--nores",
             "--noreplaygain",
             input,
             output}
{}

pid_t LameCommand::Spawn(int inputFd) const
{
    std::vector<char*> argv;
    for (const std::string& arg : m_args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    pid_t child = -1;
    // posix_spawnp searches PATH for lame and returns an error number rather than setting the pid
    // to -1.
    const int failed = posix_spawnp(&child, "lame", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : child;
}

double LameCommand::Wait(pid_t child)
{
    int status = 0;
    rusage usage{};
    // wait4 reaps this child and fills usage with that child's own use.
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return CpuSecondsOf(usage);
}

double CpuSecondsOf(const rusage& usage)
{
    // The microsecond sum may exceed a second, which the division absorbs: 0.7 s + 0.6 s gives
    // 1.3.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace ovento::bench
