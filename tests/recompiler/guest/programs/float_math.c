/* Single-precision C as a compiler for the console writes it
   (-march=r5900 -mhard-float -msingle-float): float arguments and results
   in FPU registers, LWC1/SWC1 of arrays, structures and spills, MOV.S,
   NEG.S, ABS.S, CVT.S.W, the truncating CVT.W.S of (int),
   ADD/SUB/MUL/DIV.S, constants through MTC1 or LWC1, and float compares as
   C.EQ/C.LT/C.LE.S with BC1T/BC1F.
   Every value is a small dyadic rational and every result exact (only
   integral values are converted to int), so qemu's rounding to nearest and
   the console's rounding toward zero agree. No sqrtf: the assembler puts
   SQRT.S's operand in the fs field, where MIPS reads it, while the console
   reads ft (the FPU program covers SQRT.S).
   qemu runs it on -cpu 5Kf: the console's compare encodings are the MIPS
   ordered compares (the same on ordered values), and its integer code is
   plain MIPS III as long as nothing multiplies integers (the console's
   three-operand MULT is not the 5Kf's). */
#include "guest_io.h"

typedef struct {
  float x, y, z, w;
} vec4;
typedef struct {
  vec4 row[4];
} mat4;

static u32 bits(float f) {
  union {
    float f;
    u32 u;
  } v = {f};
  return v.u;
}

__attribute__((noinline)) static float dot(const vec4* a, const vec4* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

__attribute__((noinline)) static void transform(const mat4* m, const vec4* v, vec4* out) {
  out->x = dot(&m->row[0], v);
  out->y = dot(&m->row[1], v);
  out->z = dot(&m->row[2], v);
  out->w = dot(&m->row[3], v);
}

__attribute__((noinline)) static void multiply(const mat4* a, const mat4* b, mat4* out) {
  for (int i = 0; i < 4; ++i) {
    const vec4 column = {b->row[0].x, b->row[1].x, b->row[2].x, b->row[3].x};
    const vec4* r = &a->row[i];
    out->row[i].x = dot(r, &column);
    out->row[i].y = r->x * b->row[0].y + r->y * b->row[1].y + r->z * b->row[2].y + r->w * b->row[3].y;
    out->row[i].z = r->x * b->row[0].z + r->y * b->row[1].z + r->z * b->row[2].z + r->w * b->row[3].z;
    out->row[i].w = r->x * b->row[0].w + r->y * b->row[1].w + r->z * b->row[2].w + r->w * b->row[3].w;
  }
}

/* Polynomial by Horner's rule. */
__attribute__((noinline)) static float horner(const float* c, int n, float x) {
  float r = 0.0f;
  for (int i = n - 1; i >= 0; --i) r = r * x + c[i];
  return r;
}

/* Float arguments beyond the first few, and a result built from all. */
__attribute__((noinline)) static float blend(float a, float b, float c, float d, float e, float f, int k) {
  return (a - b) * c + (d + e) / f - (float)k;
}

__attribute__((noinline)) static float magnitude_sum(const float* v, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += __builtin_fabsf(v[i]);
  return s;
}

__attribute__((noinline)) static void negate_all(float* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = -v[i];
}

/* Insertion sort: float compares and branches on them. */
__attribute__((noinline)) static void sort(float* v, int n) {
  for (int i = 1; i < n; ++i) {
    const float x = v[i];
    int j = i - 1;
    while (j >= 0 && x < v[j]) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = x;
  }
}

__attribute__((noinline)) static float clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

__attribute__((noinline)) static int count_between(const float* v, int n, float lo, float hi) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += lo <= v[i] && v[i] <= hi && v[i] != 0.0f;
  return count;
}

__attribute__((noinline)) static int to_int(float x) { return (int)x; }

static volatile float inputs[] = {0.5f, -1.25f, 3.0f, -0.75f, 8.0f, 2.5f, -6.0f, 0.125f};
static mat4 a, b, product;
static float values[16];
static const float coefficients[] = {1.0f, -2.0f, 3.0f, 0.5f, -4.0f, 1.5f};

static void show_vec(const char* name, const vec4* v) {
  show32(name, bits(v->x));
  show32(name, bits(v->y));
  show32(name, bits(v->z));
  show32(name, bits(v->w));
}

int main(void) {
  for (int i = 0; i < 4; ++i) {
    a.row[i].x = inputs[i] + (float)i;
    a.row[i].y = inputs[i + 4] - (float)(2 * i);
    a.row[i].z = inputs[(i + 3) & 7] * 2.0f;
    a.row[i].w = (float)(i - 2) * 0.5f;
    b.row[i].x = (float)(i + 1);
    b.row[i].y = inputs[7 - i];
    b.row[i].z = -inputs[i];
    b.row[i].w = 0.25f * (float)(3 - i);
  }
  multiply(&a, &b, &product);
  for (int i = 0; i < 4; ++i) show_vec("product", &product.row[i]);

  const vec4 v = {inputs[0], inputs[1], inputs[2], inputs[3]};
  vec4 t;
  transform(&product, &v, &t);
  show_vec("transform", &t);

  for (int i = 0; i < 8; ++i) show32("horner", bits(horner(coefficients, 6, inputs[i])));

  show32("blend", bits(blend(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[7], 7)));
  show32("blend", bits(blend(inputs[4], inputs[6], inputs[7], inputs[2], inputs[1], inputs[0], -3)));

  for (int i = 0; i < 16; ++i) values[i] = inputs[i & 7] * (float)(i - 8);
  show32("magnitudes", bits(magnitude_sum(values, 16)));
  negate_all(values, 16);
  u32 h = 0;
  for (int i = 0; i < 16; ++i) h = h * 31 + bits(values[i]);
  show32("negated", h);
  show32("quotient", bits(values[3] / inputs[3]));

  for (int i = 0; i < 8; ++i) show32("clamp", bits(clamp(inputs[i], -1.0f, 2.5f)));
  put_str("between ");
  put_dec(count_between(values, 16, -6.0f, 10.0f));
  put_char('\n');
  sort(values, 16);
  for (int i = 0; i < 16; ++i) show32("sorted", bits(values[i]));
  for (int i = 0; i < 16; i += 3) {
    put_str("int ");
    put_dec(to_int(values[i] * 8.0f));
    put_char('\n');
  }

  return to_int((t.x + t.y) * 128.0f) & 0x7f;
}

void __attribute__((noreturn)) _start(void) { guest_exit(main()); }
