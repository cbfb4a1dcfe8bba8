/* Swaps a folder on the way to a shop with a link of its own each time the
 * shop's main file is opened, as whoever may rename entries of the folder
 * above may: the folder and the link trade places at once
 * (RENAME_EXCHANGE) a few tens of microseconds after the open, and trade
 * back a few hundred microseconds later. Run as that user:
 *   folder_swapper <parent> <folder> <link> <file> <seconds>
 * <folder> and <link> are entries of <parent>; <file> is the name opened in
 * <folder>. Until SIGTERM or the time is up; prints the number of swaps. */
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

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void pause_us(long us) {
  double until = now() + us / 1e6;
  while (now() < until) {
  }
}

static volatile sig_atomic_t stop = 0;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) return 3;
  char watched[4096];
  snprintf(watched, sizeof watched, "%s/%s", argv[1], argv[2]);
  int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  /* The watch follows the folder itself, wherever its name goes. */
  if (in < 0 || inotify_add_watch(in, watched, IN_OPEN) < 0) return 4;
  double until = now() + atof(argv[5]);
  long swaps = 0;
  signal(SIGTERM, on_term);
  char events[8192] __attribute__((aligned(__alignof__(struct inotify_event))));
  for (long i = 0; !stop && now() < until; ++i) {
    struct pollfd p = {in, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t got = read(in, events, sizeof events);
    int hit = 0;
    for (char* at = events; got > 0 && at < events + got;) {
      struct inotify_event* e = (struct inotify_event*)at;
      if (e->len > 0 && strcmp(e->name, argv[4]) == 0) hit = 1;
      at += sizeof *e + e->len;
    }
    if (!hit) continue;
    pause_us(20 + 20 * (i % 3));
    if (renameat2(dir, argv[2], dir, argv[3], RENAME_EXCHANGE) != 0) continue;
    ++swaps;
    pause_us(300);
    /* Swapping back is retried for a bounded time: a racer left holding the
     * swap would turn every later opening into a refusal. */
    for (double give_up = now() + 1.0; renameat2(dir, argv[2], dir, argv[3], RENAME_EXCHANGE) != 0;) {
      if (now() > give_up) {
        fprintf(stderr, "cannot swap %s back: %s\n", argv[2], strerror(errno));
        return 5;
      }
    }
    /* The opens the swap itself caused are not waited on again. */
    while (read(in, events, sizeof events) > 0) {
    }
  }
  printf("%ld\n", swaps);
  return 0;
}
