/* Swaps an entry on the way to a shop with a link of its own all the time,
 * as whoever may rename the entry may: the entry and the link trade places
 * at once (RENAME_EXCHANGE), stay so for <hold_us>, trade back and stay
 * back for <gap_us>, round after round. Run as that user:
 *   link_swapper <parent> <entry> <link> <hold_us> <gap_us> <seconds>
 * <entry> and <link> are names in <parent>. Until SIGTERM or the time is
 * up, then the entry is left in its own place; prints the number of swaps. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void sleep_us(long us) {
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static volatile sig_atomic_t stop = 0;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(int argc, char** argv) {
  if (argc != 7) return 2;
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) return 3;
  const long hold = atol(argv[4]), gap = atol(argv[5]);
  const double until = now() + atof(argv[6]);
  long swaps = 0;
  struct sigaction term;
  memset(&term, 0, sizeof term);
  term.sa_handler = on_term;
  sigaction(SIGTERM, &term, NULL);
  while (!stop && now() < until) {
    if (renameat2(dir, argv[2], dir, argv[3], RENAME_EXCHANGE) != 0) {
      fprintf(stderr, "cannot swap %s in: %s\n", argv[2], strerror(errno));
      return 4;
    }
    ++swaps;
    sleep_us(hold);
    /* Swapping back is retried for a bounded time: a racer left holding the
     * swap would turn every later opening into a refusal. */
    for (double give_up = now() + 1.0; renameat2(dir, argv[2], dir, argv[3], RENAME_EXCHANGE) != 0;) {
      if (now() > give_up) {
        fprintf(stderr, "cannot swap %s back: %s\n", argv[2], strerror(errno));
        return 5;
      }
    }
    sleep_us(gap);
  }
  printf("%ld\n", swaps);
  return 0;
}
