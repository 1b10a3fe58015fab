#!/usr/bin/env python3
"""Writes synthetic guest C sources for the output benchmark: `count`
functions of varied shape (loops, switches, calls, arithmetic), split over
`files` source files so they can be compiled side by side."""
import sys

def function(i):
    k = i * 2654435761 % 1000003
    shape = i % 4
    lines = [f"int f{i}(int a, int b, int *p) {{", "  int s = a ^ %d;" % (k & 0xffff)]
    if shape == 0:
        lines += [f"  for (int j = 0; j < b; ++j) s += p[j & 15] * {k % 97 + 3} + (s >> {i % 7 + 1});",
                  f"  if (s & {1 << (i % 12)}) s ^= b * {k % 31 + 1};"]
    elif shape == 1:
        lines += ["  switch ((a + b) & 7) {"]
        lines += [f"    case {c}: s += {k % (c + 5) + c}; p[{c}] = s; break;" for c in range(7)]
        lines += ["    default: s -= b;", "  }"]
    elif shape == 2:
        lines += [f"  s += f{i - 1}(a + {k % 13}, b - 1, p);" if i > 0 else "  s += b;",
                  f"  p[{i % 16}] = s * {k % 11 + 2} - a;",
                  f"  s = (s << {i % 5 + 1}) | ((unsigned)s >> {27 - i % 5});"]
    else:
        lines += [f"  while (b-- > 0) {{ s = s * {k % 7 + 3} + p[b & 15]; if (s < 0) s = -s; }}",
                  f"  p[{(i + 3) % 16}] ^= s + {k % 1000};"]
    lines += ["  for (int j = 0; j < 4; ++j) { s += p[j] ^ (a << j); p[j + 4] = s - b; }",
              f"  return s + {k % 255};", "}"]
    return "\n".join(lines) + "\n"

def main():
    out_dir, count, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    per = (count + files - 1) // files
    for n in range(files):
        first, last = n * per, min(count, (n + 1) * per)
        with open(f"{out_dir}/guest_{n:03d}.c", "w") as f:
            f.write("".join(f"int f{i}(int a, int b, int *p);\n" for i in range(first - 1 if first else 0, last)))
            f.write("".join(function(i) for i in range(first, last)))
    with open(f"{out_dir}/guest_start.c", "w") as f:
        f.write(f"int f{count - 1}(int a, int b, int *p);\n")
        f.write("static int data[16];\n")
        f.write(f"void _start(void) {{ volatile int r = f{count - 1}(1, 2, data); (void)r; for (;;) {{ }} }}\n")

if __name__ == "__main__":
    main()
