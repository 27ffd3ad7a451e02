#!/usr/bin/env python3
# How long a write to a pseudo-terminal takes when its far end sleeps between frames, and when
# it polls without sleeping: the shell's image block (1026 bytes) every block time, answered with
# 2 bytes, with neither Qt nor the shell involved. On a virtual machine a write that wakes a far
# end whose CPU has gone idle can stall for milliseconds; on one CPU (taskset -c 0) it does not.
#
#   python3 bench/pty_wake_probe.py [blocks]      (default 1500, about 20 s for each far end)
import os
import pty
import select
import sys
import time
import tty


def run(far_end_polls, blocks):
    master, slave = pty.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    pid = os.fork()
    if pid == 0:
        os.close(slave)
        waiting = select.poll()
        waiting.register(master, select.POLLIN)
        got = 0
        while True:
            if not waiting.poll(0 if far_end_polls else None):
                continue
            data = os.read(master, 65536)
            if not data:
                os._exit(0)
            got += len(data)
            while got >= 1026:
                got -= 1026
                due = time.monotonic() + 0.012  # the block's time on a 921600-baud line
                if far_end_polls:
                    while time.monotonic() < due:
                        pass
                else:
                    time.sleep(max(0.0, due - time.monotonic()))
                os.write(master, b"\xa4\x00")
    os.close(master)
    os.set_blocking(slave, False)
    waiting = select.poll()
    waiting.register(slave, select.POLLIN)
    block = bytes(1026)
    took = []
    for _ in range(blocks):
        t = time.perf_counter_ns()
        os.write(slave, block)
        took.append((time.perf_counter_ns() - t) / 1e6)
        have = 0
        while have < 2:
            waiting.poll(5000)
            have += len(os.read(slave, 16))
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    took.sort()
    print(f"far end {'polls' if far_end_polls else 'sleeps'}: write median {took[len(took) // 2]:.3f} ms, "
          f"p99 {took[int(len(took) * 0.99)]:.3f} ms, largest {took[-1]:.3f} ms, "
          f"{sum(took) / 1000:.2f} s in all of {blocks} blocks")


if __name__ == "__main__":
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1500
    run(False, n)
    run(True, n)
