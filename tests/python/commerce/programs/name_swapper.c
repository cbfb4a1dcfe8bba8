/* Swaps a shop's name with a link of its own, over and over, as a member of
 * the shop's group may in a group folder without the sticky bit: the file
 * under the name and the link trade places at once (RENAME_EXCHANGE), then
 * trade back. Run as that member:
 *   name_swapper <folder> <name> <link> <link2> <seconds>
 * <link> and <link2> are links (made by the caller) swapped in by turns.
 * Until SIGTERM or the time is up; prints the number of swaps that took place; swaps come every few
 * hundred microseconds. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* Asked to stop (SIGTERM): the swap under way is undone first. */
static volatile sig_atomic_t stop = 0;
static void on_term(int sig) { (void)sig; stop = 1; }

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  int dir = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (dir < 0) return 3;
  const char* links[2] = {argv[3], argv[4]};
  double until = now() + atof(argv[5]);
  long swaps = 0;
  signal(SIGTERM, on_term);
  for (long i = 0; !stop && now() < until; ++i) {
    const char* link = links[i & 1];
    if (renameat2(dir, argv[2], dir, link, RENAME_EXCHANGE) != 0) continue;
    ++swaps;
    /* Long enough for an opening's look and open to fall either side. */
    for (volatile int spin = 0; spin < 2000 * (int)(i % 7); ++spin) {
    }
    while (renameat2(dir, argv[2], dir, link, RENAME_EXCHANGE) != 0) {
    }
    /* The name is the shop's most of the time, so that openings go on
     * between swaps and each swap may fall anywhere in one. */
    struct timespec rest = {0, 100000L + 150000L * (i % 5)};
    nanosleep(&rest, NULL);
  }
  printf("%ld\n", swaps);
  return 0;
}
