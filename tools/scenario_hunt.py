#!/usr/bin/env python3
"""Writes the keyboard input of a scenario that plays a crowd level to its end.

The scenario language has no loops or conditions, so a scenario that has to chase protesters carries the
input a player would have given, frame by frame. This tool plays that player: it runs the scenario written
so far from the start (the game is deterministic for a seed), reads the officer's and the protesters'
state from `print` lines, and appends the next few frames of input: the arrow keys that walk the officer
(keyboard scheme, third person) towards the nearest protester still in play, or Space when one is within
baton reach. It stops when the level has ended and writes the input after the given opening lines, with
runs of the same keys merged.

    tools/scenario_hunt.py --opening OPEN.scn --level Escenario1 --out MOVES.scn [--policy kill]

Policies:
  kill            knock every protester in play down (four blows each)
  drive:SECONDS   until the level clock reads SECONDS, stop striking a protester at health 1 (it turns
                  back for the nearest exit and is counted as driven off there; newcomers keep coming
                  while fewer than the level's maximum are in play); from then on knock down everyone
                  still in play. The level is then won when more were driven off than knocked out.

The input so far is written to --out every 20 steps, so a long run can be carried on with that file as
the opening.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The eight walking directions of the arrow keys, anticlockwise from +x.
DIRECTIONS = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
KEYS = {(1, 0): ['Right'], (-1, 0): ['Left'], (0, 1): ['Up'], (0, -1): ['Down'],
        (1, 1): ['Right', 'Up'], (-1, 1): ['Left', 'Up'], (1, -1): ['Right', 'Down'],
        (-1, -1): ['Left', 'Down']}
WALK_SPEED = 7.0  # metres per second of the keyboard scheme in third person
REACH = 2.2  # metres from the officer within which a protester's reach volume touches it


def probe_lines(level):
    return '\n'.join([
        'print GameController.GameControll.estado',
        'print GameController.GameControll.time',
        'print GameController.GameControll.actnumRiot',
        'print GameController.GameControll.konumRiot',
        'print GameController.GameControll.scoreRiot',
        'print GameController.GameControll.scorePlayer',
        'print Player.Transform.position',
        'print Player.PlayerControl._enemyTarget',
        'print ' + level,
        'print Respawn',
    ]) + '\n'


def run(binary, text):
    with tempfile.NamedTemporaryFile('w', suffix='.scn', delete=False) as f:
        f.write(text)
        path = f.name
    try:
        r = subprocess.run([binary, '--scenario', path], capture_output=True, text=True,
                           env=dict(os.environ, SDL_AUDIODRIVER='dummy'))
    finally:
        os.unlink(path)
    return r.returncode, r.stdout + r.stderr


def parse(text):
    """The controller's and the player's printed fields, and every protester with its fields."""
    state, protesters, current = {}, [], None
    for line in text.splitlines():
        m = re.match(r'^(?:GameController\.GameControll|Player\.Transform|Player\.PlayerControl)\.(\w+) = (.*)$', line)
        if m:
            state[m.group(1)] = m.group(2)
            continue
        m = re.match(r'^\s*(\S.*?) \(tag (\w+), (active|inactive[^,]*), at \((.*)\)\)$', line)
        if m:
            current = None
            if m.group(2) == 'Enemy':
                current = {'active': m.group(3) == 'active',
                           'pos': [float(v) for v in m.group(4).split(',')]}
                protesters.append(current)
            continue
        if current is not None:
            f = re.match(r'^\s+(\w+) = (.*)$', line)
            if f and f.group(1) not in current:
                current[f.group(1)] = f.group(2)
    return state, protesters


def flat_distance(a, b):
    return math.hypot(a[0] - b[0], a[2] - b[2])


def squash(lines):
    """Merges neighbouring walks with the same keys: a key released and pressed again before the same
    frame stays held, so the merged input is the same."""
    def walk_at(i):
        downs, j = [], i
        while j < len(lines) and re.match(r'^key \w+ down$', lines[j]):
            downs.append(lines[j].split()[1])
            j += 1
        if not downs or j >= len(lines) or not lines[j].startswith('frames '):
            return None
        n = int(lines[j].split()[1])
        j += 1
        ups = []
        while j < len(lines) and re.match(r'^key \w+ up$', lines[j]):
            ups.append(lines[j].split()[1])
            j += 1
        return (downs, n, j) if ups == downs else None

    out, i = [], 0
    while i < len(lines):
        w = walk_at(i)
        if w:
            keys, n, j = w
            while (w2 := walk_at(j)) and w2[0] == keys:
                n, j = n + w2[1], w2[2]
            out += ['key %s down' % k for k in keys] + ['frames %d' % n] + ['key %s up' % k for k in keys]
            i = j
            continue
        out.append(lines[i])
        i += 1
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--opening', required=True, help='scenario lines that load the level and start play')
    ap.add_argument('--level', required=True, help='name of the level object, for example Escenario1')
    ap.add_argument('--out', required=True, help='file for the opening lines followed by the input')
    ap.add_argument('--policy', default='kill')
    ap.add_argument('--dt', type=float, default=1 / 60, help='the frame time the opening sets')
    ap.add_argument('--max-steps', type=int, default=1500)
    ap.add_argument('--binary', default=os.path.join(ROOT, 'build', 'release', 'holdline'))
    args = ap.parse_args()

    drive_until = None
    if args.policy.startswith('drive:'):
        drive_until = float(args.policy.split(':', 1)[1])
    elif args.policy != 'kill':
        sys.exit('scenario_hunt: unknown policy %r (kill or drive:SECONDS)' % args.policy)
    opening = open(args.opening).read().rstrip('\n').splitlines()
    moves = []
    probe = probe_lines(args.level)
    last_position, stuck = None, 0

    for step in range(args.max_steps):
        code, text = run(args.binary, '\n'.join(opening + moves) + '\n' + probe)
        state, protesters = parse(text)
        if code == 2 or 'position' not in state:
            sys.exit('scenario_hunt: the scenario did not run:\n' + text)
        if state.get('estado') == 'Ended':
            print('ended at %s s: knocked out %s, driven off %s, at the goal %s' % (
                state['time'], state['konumRiot'], state['scorePlayer'], state['scoreRiot']))
            break
        here = [float(v) for v in state['position'].strip('()').split(',')]
        clock = float(state.get('time', 0))
        mode = 'drive' if drive_until is not None and clock < drive_until else 'kill'
        in_play = [p for p in protesters if p['active'] and p.get('dead') == 'false'
                   and p.get('scaped') == 'false' and p.get('goal') == 'false']
        wanted = [p for p in in_play if mode == 'kill' or p.get('actHealth') != '1']

        # In the drive policy a blow may land on any protester within reach, so the officer strikes only
        # when none of those is already turned back at health 1.
        in_reach = [p for p in in_play if flat_distance(p['pos'], here) < REACH]
        if state.get('_enemyTarget', 'none') != 'none' and (
                mode == 'kill' or (in_reach and all(p.get('actHealth') != '1' for p in in_reach))):
            moves += ['key Space tap', 'frames 3']
            continue
        if wanted:
            goal = min(wanted, key=lambda p: flat_distance(p['pos'], here))['pos']
        else:
            moves.append('frames %d' % max(1, round(1.0 / args.dt)))
            continue

        dx, dz = goal[0] - here[0], goal[2] - here[2]
        distance = math.hypot(dx, dz)
        k = round(math.atan2(dz, dx) / (math.pi / 4)) % 8
        if last_position is not None and flat_distance(here, last_position) < 0.05 and distance > 1.5:
            stuck += 1
        else:
            stuck = 0
        if stuck >= 2:  # walking into something: step aside for a third of a second
            direction, frames, stuck = DIRECTIONS[(k + 2) % 8], max(1, round(0.33 / args.dt)), 0
        else:
            direction = DIRECTIONS[k]
            frames = max(round(0.1 / args.dt), min(round(0.5 / args.dt), int((distance - 0.8) / WALK_SPEED / args.dt)))
        last_position = here
        keys = KEYS[direction]
        moves += ['key %s down' % key for key in keys] + ['frames %d' % frames] + ['key %s up' % key for key in keys]
        if step % 20 == 0:
            save(args.out, opening, moves)
        if step % 10 == 0:
            print('step %d, %s s, %s: %s in play, knocked out %s, driven off %s, at the goal %s' % (
                step, state.get('time'), mode, state.get('actnumRiot'), state.get('konumRiot'),
                state.get('scorePlayer'), state.get('scoreRiot')), flush=True)
    else:
        sys.exit('scenario_hunt: the level did not end within %d steps' % args.max_steps)

    save(args.out, opening, moves)


def save(path, opening, moves):
    with open(path, 'w') as f:
        f.write('\n'.join(opening + ([''] if moves else []) + squash(moves)) + '\n')


if __name__ == '__main__':
    main()
