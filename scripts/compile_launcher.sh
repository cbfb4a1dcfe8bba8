#!/bin/sh
# The compiler launcher CMakeLists.txt puts before ccache: it removes a
# precompiled header that the compile is about to write again, then runs the
# rest of its arguments. GCC, asked to write cmake_pch.hxx.gch, finds the
# previous one beside the header it includes and reads it, so ccache's key
# for the new one would hash the old one's bytes (which differ from build to
# build): a rebuild of the header would then miss, and so would every object
# over it, and none of what it cached would serve a fresh checkout, whose
# first build finds no header to read.
out_next=0
for arg do
  if [ "$out_next" = 1 ]; then
    case $arg in *.gch) rm -f "$arg" ;; esac
  fi
  out_next=0
  [ "$arg" = -o ] && out_next=1
done
exec "$@"
