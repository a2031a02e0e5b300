#!/usr/bin/env python3
"""Live-reload benchmark: plays a copy of the default show's source in edit mode at 1024 x 768 and
edits it while it plays: a track of the timeline's scenes, one 512 x 512 texture, the largest
model. For each kind it reports the latency from the write to the first presented frame that
shows the change (median of 10), and the player's resident memory after 100 reloads against after
the first. The player prints, with --trace, when the first frame after each reload was presented,
on CLOCK_MONOTONIC, the clock this script reads too.

usage: reload_bench.py ROOT BUILD JSON_OUT"""
import json, os, queue, re, shutil, signal, statistics, subprocess, sys, tempfile, threading, time

root, build, out = sys.argv[1], sys.argv[2], sys.argv[3]
work = tempfile.mkdtemp(prefix='kelvo-reload-bench.')
src = os.path.join(work, 'show')
shutil.copytree(os.path.join(root, 'show'), src)
env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get('SDL_VIDEODRIVER', 'offscreen'),
           SDL_AUDIODRIVER=os.environ.get('SDL_AUDIODRIVER', 'dummy'))
player = subprocess.Popen([os.path.join(build, 'kelvorama'), '--edit', src, '--resolution', '1024x768', '--mute',
                           '--trace'], cwd=build, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
lines = queue.Queue()
log = []


def read():
    for line in player.stderr:
        log.append(line)
        lines.put(line)


threading.Thread(target=read, daemon=True).start()


def wait_for(pattern, timeout=60.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            line = lines.get(timeout=max(0.01, end - time.monotonic()))
        except queue.Empty:
            break
        m = re.search(pattern, line)
        if m:
            return m
        if 'reload failed' in line:
            raise SystemExit('reload bench: an edit did not compile:\n' + ''.join(log[-5:]))
    raise SystemExit('reload bench: no "%s" within %.0f s; the player said:\n%s' % (pattern, timeout, ''.join(log[-20:])))


def rss_kib():
    with open('/proc/%d/status' % player.pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def edit(name, old, new):
    """Saves the file with old replaced by new (truncate and write, as most editors do); returns the
    write's time in ms on CLOCK_MONOTONIC and the latency to the first frame that shows it."""
    path = os.path.join(src, name)
    text = open(path).read()
    assert old in text, (name, old)
    with open(path, 'w') as f:
        f.write(text.replace(old, new, 1))
    written = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0
    m = wait_for(r'edit: reload (\d+) applied:(.*), compile ([0-9.]+) ms')
    steps, compile_ms = m.group(2), float(m.group(3))
    shown = float(wait_for(r'edit: reload %s presented at ([0-9.]+) ms' % m.group(1)).group(1))
    time.sleep(0.15)  # the next edit is a save of its own, not part of this burst
    return shown - written, steps, compile_ms


try:
    wait_for(r'edit: watching', timeout=300)
    time.sleep(2.0)  # the first frames after the load
    # Each kind: label, file, the text first there, the pattern of each new text, the two values it
    # alternates between, and the steps the reload must report (else the edit missed its target).
    kinds = [
        ('track (scene uniform)', 'scenes.yaml', 'r1: [[0, 0], [1, 0.3]]', 'r1: [[0, 0], [1, %s]]', ('0.3', '0.35'), r'^ project$'),
        # Six spaces: the nebula's layer, not the loading picture's (four) with the same words.
        ('texture 512x512 (nebula)', 'textures.yaml', '      - {op: noise, target: 0, seed: 0.37',
         '      - {op: noise, target: 0, seed: %s', ('0.37', '0.38'),
         r'^ texture \d+$'),
        ('largest model (voxels)', 'models.yaml', 'fieldBlob(0, 0, 0, 45)', 'fieldBlob(0, 0, 0, %s)', ('45', '46'),
         r'^ model \d+ \(\d+ triangles\)$'),
    ]
    result = {'latency_ms': {}, 'steps': {}, 'compile_ms': {}}
    rss_first = None
    reloads = 0
    for label, name, first, pattern, values, expect in kinds:
        samples, compiles, kinds_seen = [], [], []
        current = first
        for i in range(10):
            new = pattern % values[(i + 1) % 2]
            latency, steps, compile_ms = edit(name, current, new)
            current = new
            reloads += 1
            if rss_first is None:
                rss_first = rss_kib()
            samples.append(latency)
            compiles.append(compile_ms)
            kinds_seen.append(steps.strip())
            if not re.match(expect, steps):
                raise SystemExit('reload bench: %s: the reload made "%s"' % (label, steps))
        result['latency_ms'][label] = statistics.median(samples)
        result['steps'][label] = sorted(set(kinds_seen))
        result['compile_ms'][label] = statistics.median(compiles)
        print('reload bench: %-26s median %.0f ms (%s)' % (label, statistics.median(samples),
                                                           ' '.join('%.0f' % s for s in samples)), file=sys.stderr)
    # Memory: the three kinds in turn until 130 reloads in all. Resident memory after the first
    # reload and after the 100th, and (since the first reloads of a texture and of a model make the
    # GL driver's and the allocator's caches grow once) after the 30 of the latency runs and 100 more.
    rss_30 = rss_kib()
    texts = {}
    for k, (label, name, first, pattern, values, expect) in enumerate(kinds):
        texts[k] = pattern % values[0]
    turn = 0
    while reloads < 130:
        k = turn % len(kinds)
        label, name, first, pattern, values, expect = kinds[k]
        new = pattern % values[(turn // len(kinds) + 1) % 2]
        if new == texts[k]:
            new = pattern % values[(turn // len(kinds)) % 2]
        edit(name, texts[k], new)
        texts[k] = new
        reloads += 1
        turn += 1
        if reloads == 100:
            rss_100 = rss_kib()
    rss_130 = rss_kib()
    result['rss_after_1_kib'] = rss_first
    result['rss_after_100_kib'] = rss_100
    result['rss_ratio_100_to_1'] = rss_100 / rss_first
    result['rss_after_30_kib'] = rss_30
    result['rss_after_130_kib'] = rss_130
    result['rss_ratio_130_to_30'] = rss_130 / rss_30
    json.dump(result, open(out, 'w'), indent=2)
finally:
    player.send_signal(signal.SIGTERM)
    try:
        player.wait(timeout=10)
    except subprocess.TimeoutExpired:
        player.kill()
    shutil.rmtree(work, ignore_errors=True)
    if os.environ.get('KELVO_RELOAD_LOG'):
        open(os.environ['KELVO_RELOAD_LOG'], 'w').write(''.join(log))
