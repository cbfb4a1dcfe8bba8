/* Exchanges a shop's name with a file of the racer's own just after each
 * write to the shop's "-wal", holds the exchange a few milliseconds, then
 * exchanges back: as the owner of the shop's folder may, whom the sticky
 * bit does not bind. Run as that user:
 *   log_write_exchanger <folder> <name> <theirs> <hold_ms> <seconds>
 * <theirs> is a file in <folder>. Prints "watching" once it watches the
 * log's writes; until SIGTERM or the time is up; then prints the number of
 * exchanges that took place. Swapping back is retried for a
 * bounded time; if it cannot be done the racer says why and ends with 1. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

/* How long a poll for the log's writes waits before the time is looked at. */
#define POLL_MS 100
/* How long swapping back is retried before the racer gives up. */
#define SWAP_BACK_SECONDS 5.0

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static volatile sig_atomic_t stop = 0;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) return 3;
  char log[4096];
  snprintf(log, sizeof log, "%s-wal", argv[2]);
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, argv[1], IN_MODIFY) < 0) return 4;
  long hold_ms = atol(argv[4]);
  double until = now() + atof(argv[5]);
  long exchanges = 0;
  struct sigaction term;
  memset(&term, 0, sizeof term);
  term.sa_handler = on_term;
  sigaction(SIGTERM, &term, NULL);
  char events[64 * 1024] __attribute__((aligned(8)));
  printf("watching\n");
  fflush(stdout);
  while (!stop && now() < until) {
    struct pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, POLL_MS) <= 0) continue;
    ssize_t got = read(watch, events, sizeof events);
    int written = 0;
    for (char* at = events; got > 0 && at < events + got;) {
      const struct inotify_event* event = (const struct inotify_event*)at;
      if (event->len > 0 && strcmp(event->name, log) == 0) written = 1;
      at += sizeof *event + event->len;
    }
    if (!written) continue;
    if (renameat2(dir, argv[2], dir, argv[3], RENAME_EXCHANGE) != 0) continue;
    ++exchanges;
    struct timespec rest = {hold_ms / 1000, (hold_ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR && !stop) {
    }
    double give_up = now() + SWAP_BACK_SECONDS;
    while (renameat2(dir, argv[2], dir, argv[3], RENAME_EXCHANGE) != 0) {
      if (now() > give_up) {
        fprintf(stderr, "cannot exchange %s and %s back: %s\n", argv[2], argv[3], strerror(errno));
        printf("%ld\n", exchanges);
        return 1;
      }
    }
  }
  printf("%ld\n", exchanges);
  return 0;
}
