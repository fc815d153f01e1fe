/* Stands in front of a tool on PATH (installed under the tool's name in a
 * folder of its own): runs the real tool found further along PATH with the
 * same arguments, and adds the processor time it took (user and system, its
 * children included) to the file named by TL_BENCH_TOOL_LOG as a line
 * "<tool> <seconds>". The benchmark tells the tools' own work from the work
 * of the program that starts them this way. Built by bench_lanes.sh. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t child;

static void pass_on(int sig)
{
    if (child > 0)
        kill(child, sig);
}

int main(int argc, char **argv)
{
    (void)argc;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 127;
    self[n] = '\0';
    char folder[PATH_MAX];
    strcpy(folder, self);
    const char *dir = dirname(folder);
    char name_buf[PATH_MAX];
    strcpy(name_buf, argv[0]);
    const char *name = basename(name_buf);

    /* the same name further along PATH, past this folder */
    const char *path = getenv("PATH");
    char real[PATH_MAX] = "";
    char *paths = strdup(path ? path : "/usr/bin:/bin");
    for (char *save = NULL, *p = strtok_r(paths, ":", &save); p; p = strtok_r(NULL, ":", &save)) {
        if (strcmp(p, dir) == 0)
            continue;
        snprintf(real, sizeof real, "%s/%s", p, name);
        if (access(real, X_OK) == 0)
            break;
        real[0] = '\0';
    }
    free(paths);
    if (real[0] == '\0') {
        fprintf(stderr, "%s: not found further along PATH\n", name);
        return 127;
    }

    signal(SIGTERM, pass_on);
    signal(SIGINT, pass_on);
    child = fork();
    if (child == 0) {
        execv(real, argv);
        _exit(127);
    }
    if (child < 0)
        return 127;
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const char *log = getenv("TL_BENCH_TOOL_LOG");
    if (log) {
        char line[256];
        int len = snprintf(line, sizeof line, "%s %.6f\n", name,
                           usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                               usage.ru_stime.tv_usec / 1e6);
        int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t ignored = write(fd, line, (size_t)len);
            (void)ignored;
            close(fd);
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
