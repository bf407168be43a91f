"""Writes the baked-animation fixtures the animator tests read: <out>/model.json (two
renderers, three clips, three CPU-driven bones), <out>/sequential.json (the same material
entries listed renderer after renderer) and the broken assets <out>/bad_*.json."""
import copy
import json
import sys
import zlib

out = sys.argv[1]


def name_hash(name):
    value = zlib.crc32(name.encode("utf-8"))
    return value - (1 << 32) if value >= (1 << 31) else value


def vec(x, y=0.0, z=0.0):
    return {"x": x, "y": y, "z": z}


BONES = ["Root/Bone0", "Root/Bone1", "Root/Bone2"]
clips = [
    {"clipGuid": "g0", "clipName": "idle", "lengthInSeconds": 1.0, "loop": True, "totalFrames": 30,
     "cpuDrivenAnimStartOffset": 30},
    {"clipGuid": "g1", "clipName": "attack", "lengthInSeconds": 0.5, "loop": False, "totalFrames": 11,
     "cpuDrivenAnimStartOffset": 120},
    {"clipGuid": "g2", "clipName": "pose", "lengthInSeconds": 0.0, "loop": False, "totalFrames": 1,
     "cpuDrivenAnimStartOffset": 153},
]
entries = 153 + len(BONES)
# Entry k carries k in each table, so a test reads which entry a bone got.
translations = [vec(float(k)) for k in range(entries)]
rotations = [{"x": 0.0, "y": 0.0, "z": 0.0, "w": 1.0} for _ in range(entries)]
scalings = [vec(1.0, float(k), 1.0) for k in range(entries)]


def material(renderer, clip):
    return {"meshRendererName": renderer, "boundMin": vec(clip, 1.0, 2.0), "boundRange": vec(3.0, clip, 4.0),
            "sampleOffset": clip * 10.0 + (1 if renderer == "B" else 0), "endFrameRatio": 0.5 + clip * 0.1}


interleaved = [material(r, c) for c in range(3) for r in ("A", "B")]
sequential = [material(r, c) for r in ("A", "B") for c in range(3)]


def cond(mode, parameter, threshold=0.0):
    return {"mode": mode, "parameter": parameter, "threshold": threshold}


def transition(src, dst, conditions, has_exit=False, exit_time=0.0, fixed=True, duration=0.25):
    return {"fromStateName": src, "toStateName": dst, "conditions": conditions, "hasExitTime": has_exit,
            "fixedDuration": fixed, "exitTime": exit_time, "transitionDuration": duration, "transitionOffset": 0.0}


states = [
    {"stateName": "Idle", "animationIndex": 0,
     "transitions": [transition("Idle", "Attack", [cond(1, "attack")], fixed=False, duration=0.5),
                     transition("Idle", "Pose", []),
                     transition("Idle", "Run", [cond(1, "run")], has_exit=True, exit_time=0.9)],
     "events": [{"functionName": "step", "stringParameter": "left", "floatParameter": 1.5, "intParameter": 7,
                 "time": 0.5}],
     "speedInfo": {"speed": 1.0, "speedParameter": "", "speedParameterActive": False}},
    {"stateName": "Attack", "animationIndex": 1,
     "transitions": [transition("Attack", "Idle", [])],
     "events": [],
     "speedInfo": {"speed": 2.0, "speedParameter": "mult", "speedParameterActive": True}},
    {"stateName": "Pose", "animationIndex": 2, "transitions": [], "speedInfo": {}},
    {"stateName": "Run", "animationIndex": 1,
     "transitions": [transition("Run", "Idle", [cond(2, "run")]), transition("Run", "Ghost", [])],
     "speedInfo": {"speed": 1.0, "speedParameter": "missing", "speedParameterActive": True}},
]


def parameter(name, type_code, f=0.0, i=0, b=False):
    return {"name": name, "nameHash": name_hash(name), "type": type_code, "defaultFloat": f, "defaultInt": i,
            "defaultBool": b}


parameters = [parameter("attack", 9), parameter("run", 4), parameter("mult", 1, f=1.0), parameter("count", 3, i=2)]

model = {"modelName": "Hero", "cpuDrivenCustomBoneTranslations": translations,
         "cpuDrivenCustomBoneRotations": rotations, "cpuDrivenCustomBoneScalings": scalings,
         "cpuDrivenCustomBoneNames": BONES, "materialInfos": interleaved, "animationInfo": clips,
         "animationStateInfo": states, "parameterInfo": parameters}


def write(name, data):
    with open(f"{out}/{name}.json", "w", encoding="utf-8") as f:
        json.dump(data, f)


write("model", model)
seq = copy.deepcopy(model)
seq["materialInfos"] = sequential
write("sequential", seq)

bad = {
    "no_state": lambda d: d.update(animationStateInfo=[]),
    "clip_index": lambda d: d["animationStateInfo"][0].update(animationIndex=3),
    "no_frames": lambda d: d["animationInfo"][1].update(totalFrames=0),
    "negative_length": lambda d: d["animationInfo"][0].update(lengthInSeconds=-1.0),
    "short_bones": lambda d: d.update(cpuDrivenCustomBoneScalings=scalings[:155]),
    "huge_frames": lambda d: d["animationInfo"][0].update(totalFrames=1 << 40),
}
for name, change in bad.items():
    d = copy.deepcopy(model)
    change(d)
    write("bad_" + name, d)

# A stored hash that is not its name's hash: warned and kept.
d = copy.deepcopy(model)
d["parameterInfo"][1]["nameHash"] = 12345
write("wrong_hash", d)
