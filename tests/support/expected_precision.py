#!/usr/bin/env python3
"""Expected values of the precision tests, worked out from the formulas in double.

Every step is Python float arithmetic (IEEE double); f32() rounds to single precision only where
the program stores a value (a track result, a slot or Particle field, a MeshBuffer array, a tube
corner, a normal, a texture coordinate). Run it to print the values the tests hold.
"""
import math
import struct

DEG = 57.29577951308232


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Rand:
    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def draw(self):
        self.s = (self.s * 214013 + 2531011) & 0xFFFFFFFF
        return (self.s >> 16) & 0x7FFF


def sind(d):
    return math.sin(d / DEG)


def cosd(d):
    return math.cos(d / DEG)


TRIANGLES = [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, -1, -1, -1]  # model 1 of the particle tests


def particle(i, t, N=16, seed=7, time_offset=0.1, speed=1.0, life_skip=0.0, turbulence=0.0, blend=0.0, model=0):
    """Particle i of the test emitter: position (1, 2, 3), acceleration (0.2, -0.5, 0.1), size 2,
    curvature (0.1, 0.05, -0.2), spin 10, spread (2, 1, 1.5); the other tracks as given."""
    pos = [f32(1), f32(2), f32(3)]
    acc = [f32(0.2), f32(-0.5), f32(0.1)]
    curv = [f32(0.1), f32(0.05), f32(-0.2)]
    spread = [f32(2), f32(1), f32(1.5)]
    size, spin, turb, blend = f32(2), f32(10), f32(turbulence), f32(blend)
    direction = -1 if speed < 0 else 1
    speed = f32(abs(speed))
    A0 = f32(4000.0 * (2.0 * f32(life_skip)))
    L = f32(8000.0 - A0)
    d = math.trunc(2500.0 * f32(time_offset) + 1000.0 * f32(t) * speed)
    k = math.trunc(d / L)
    base = d - k * L
    r = Rand(i * i + i * N - seed)
    a = r.draw() % 360
    b = r.draw() % 360
    rr = (r.draw() % 50 + 60) / 100.0
    phase = float(r.draw() % (2 * math.trunc(L)))
    while phase > L:
        phase -= L
        r.draw()
        r.draw()
    age = base + phase
    if age > L:
        age -= L
    if direction == -1:
        age = L - age
    f = age / L
    s = (age + A0) / L
    traj = [cosd(b) * sind(a) * s * rr + s * s * acc[0], sind(b) * s * rr + s * s * acc[1],
            cosd(b) * cosd(a) * s * rr + s * s * acc[2]]
    P = [(traj[c] + traj[c] * traj[c] * curv[c]) * spread[c] + pos[c] for c in range(3)]
    if turb != 0:
        c = 0
        while (r.draw() % 4000) / 1000.0 > c:
            for axis in range(3):
                r1, r2, r3 = r.draw(), r.draw(), r.draw()
                P[axis] += sind((r1 % 360000) / 1000.0 + ((r2 % 500) / 1000.0) * (age + A0)) * ((r3 % 200) / 1000.0) * turb
            c += 1
    v = r.draw()
    corner = [0.0, 0.0, 0.0]
    if model == 1:
        v %= 3 * 2
        corner = [float(x) for x in TRIANGLES[3 * v:3 * v + 3]]
    position = [f32((1.0 - blend) * P[c] + blend * (pos[c] + corner[c])) for c in range(3)]
    psize = f32(((r.draw() % 10000) / 1000.0 + 0.1) * size / 10.0)
    bright = f32(sind(180.0 * f))
    pspin = f32(((r.draw() % 1000) / 1000.0 - 0.5) * (age + A0) * spin * 0.25)
    return d, age, position, bright, psize, pspin


def show_particle(name, i, t, **kw):
    d, age, position, bright, psize, pspin = particle(i, f32(t), **kw)
    print('%s: particle %d, clock %d, age %r: {%s}, %.9gf, %.9gf, %.9gf' %
          (name, i, d, age, ', '.join('%.9gf' % v for v in position), bright, psize, pspin))


if __name__ == '__main__':
    t = f32(0.96199995)
    print('emission clock: t = %r, float path %r' % (t, f32(f32(2500 * f32(0.1)) + f32(f32(1000 * t) * f32(0.5)))))
    show_particle('clock 730 (float steps: 731)', 5, 0.96199995, speed=0.5)
    show_particle('plain', 5, 0.3)
    show_particle('t 0.25', 5, 0.25)
    show_particle('t 1.25', 5, 1.25)
    show_particle('before the wrap', 0, 0.25)
    show_particle('wraps', 0, 1.25)
    show_particle('backwards', 5, 0.3, speed=-1.0)
    show_particle('life skip 0.5', 3, 0.3, life_skip=0.5)
    show_particle('turbulence', 9, 0.6, speed=2.0, turbulence=0.5)
    show_particle('surface blend', 11, 0.3, blend=0.5, model=1)
