#!/usr/bin/python3
"""The post effect's four passes, modelled from Direct3D 9's rules with numpy (no part of our renderer).

Usage:
  post_effect.py pattern W H OUT.png            the test's main-buffer picture (RGBA, opaque)
  post_effect.py chain PARAMS.json IN.png OUT.png
      runs the passes on IN.png as the main buffer; PARAMS holds "blur_size" (s), "threshold", "strength",
      "color" [r, g, b], "rows" (the colour matrix, three rows of three), "abcdef" (the curve's A to F),
      "white_point" and "border" (pixels left out on every side of OUT.png).
  post_effect.py config CONFIG.tc BLUR_SIZE IN.png OUT.png
      the same with the parameters of the node "pe_Default" of a text configuration file (blocks
      "name { ... }", lines "key = value", "//" comments; keys it lacks keep the defaults) and no border.

The rules. A full-screen quad with texture coordinates 0 to 1 drawn without the half-pixel shift gives
pixel (i, j) of a w x h target the coordinates (i / w, j / h): Direct3D 9's pixel centres lie at integer
coordinates. The composite's quad is shifted half a pixel up and left, so pixel (i, j) gets
((i + 0.5) / w, (j + 0.5) / h). Bilinear sampling of a tw x th texture at (u, v) blends the four texels
around (u tw - 0.5, v th - 0.5), their indices wrapped or clamped as the pass's stage sets (the bright
pass reads the main buffer with the stage's first setting, wrap; the blurs and the bloom read clamped).
Every pass writes 8 bits a channel: round(clamp(x, 0, 1) x 255).
  bright pass   s x s/2:  max(main - threshold, 0)
  blur passes   s x s/2:  0.25 t(-1) + 0.2 t(-2) + 0.25 t(+1) + 0.2 t(+2), tap k moved by k / s in u
                (horizontal) or in v (vertical: by k / s too, although the buffer is s / 2 high)
  composite     main size: c = main + color x strength x bloom, m = rows . c, out = f(m) x white scale,
                f(x) = (x (A x + C B) + D E) / (x (A x + B) + D F) - E / F, white scale 1 / f(white_point)
"""
import json
import sys

import numpy as np
from PIL import Image


def quantize(x):
    return np.round(np.clip(x, 0.0, 1.0) * 255.0) / 255.0


def index(i, n, mode):
    return np.mod(i, n) if mode == "wrap" else np.clip(i, 0, n - 1)


def sample(tex, u, v, mode):
    th, tw = tex.shape[:2]
    x, y = u * tw - 0.5, v * th - 0.5
    x0, y0 = np.floor(x).astype(int), np.floor(y).astype(int)
    fx, fy = (x - x0)[..., None], (y - y0)[..., None]
    xa, xb = index(x0, tw, mode), index(x0 + 1, tw, mode)
    ya, yb = index(y0, th, mode), index(y0 + 1, th, mode)
    top = tex[ya, xa] * (1 - fx) + tex[ya, xb] * fx
    bottom = tex[yb, xa] * (1 - fx) + tex[yb, xb] * fx
    return top * (1 - fy) + bottom * fy


def coords(w, h, shifted):
    i, j = np.meshgrid(np.arange(w, dtype=np.float64), np.arange(h, dtype=np.float64))
    if shifted:
        return (i + 0.5) / w, (j + 0.5) / h
    return i / w, j / h


def curve(x, p):
    a, b, c, d, e, f = p
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f


def chain(params, main):
    s = params["blur_size"]
    bw, bh = s, s // 2
    u, v = coords(bw, bh, False)
    bright = quantize(np.maximum(sample(main, u, v, "wrap") - params["threshold"], 0.0))
    taps = [(-1, 0.25), (-2, 0.2), (1, 0.25), (2, 0.2)]

    def blur(src, du, dv):
        return quantize(sum(wt * sample(src, u + du * k / s, v + dv * k / s, "clamp") for k, wt in taps))

    bloom = blur(blur(bright, 1, 0), 0, 1)
    h, w = main.shape[:2]
    u, v = coords(w, h, True)
    base = sample(main, u, v, "clamp")[..., :3]
    glow = sample(bloom, u, v, "clamp")[..., :3]
    c = base + np.array(params["color"]) * params["strength"] * glow
    m = c @ np.array(params["rows"]).T
    scale = 1.0 / curve(params["white_point"], params["abcdef"])
    out = quantize(curve(m, params["abcdef"]) * scale)
    return np.concatenate([out, np.ones((h, w, 1))], axis=2)


DEFAULTS = {
    "bloom": {"threshold": 0.5, "strength": 1.0, "color": {"x": 1.0, "y": 1.0, "z": 1.0}},
    "hsv_correction": {"enabled": False, "override_colormatrix": True},
    "color_matrix": {"r": {"x": 1.0, "y": 0.0, "z": 0.0}, "g": {"x": 0.0, "y": 1.0, "z": 0.0},
                     "b": {"x": 0.0, "y": 0.0, "z": 1.0}},
    "tonemap": {"shoulder_strength": 0.22, "linear_strength": 0.3, "linear_angle": 0.1, "toe_strength": 0.2,
                "toe_numerator": 0.01, "toe_denominator": 0.3, "linear_white_point": 11.2},
}


def read_config(path):
    """The blocks of a text configuration file as nested dictionaries (values as numbers or booleans)."""
    root, stack = {}, []
    node = root
    with open(path) as f:
        for line in f:
            line = line.split("//", 1)[0].strip()
            if line.endswith("{"):
                child = node.setdefault(line[:-1].strip(), {})
                stack.append(node)
                node = child
            elif line == "}":
                node = stack.pop()
            elif "=" in line:
                key, value = (part.strip() for part in line.split("=", 1))
                node[key] = value == "true" if value in ("true", "false") else float(value)
    return root


def merged(defaults, given):
    out = dict(defaults)
    for key, value in given.items():
        out[key] = merged(defaults.get(key, {}), value) if isinstance(value, dict) else value
    return out


def config_params(path, blur_size):
    c = merged(DEFAULTS, read_config(path).get("pe_Default", {}))
    if c["hsv_correction"]["enabled"] and c["hsv_correction"]["override_colormatrix"]:
        raise SystemExit("the model does not apply the hue-saturation-value correction")
    vec = lambda v: [v["x"], v["y"], v["z"]]  # noqa: E731
    t = c["tonemap"]
    return {"blur_size": blur_size, "threshold": c["bloom"]["threshold"], "strength": c["bloom"]["strength"],
            "color": vec(c["bloom"]["color"]), "rows": [vec(c["color_matrix"][k]) for k in "rgb"],
            "abcdef": [t["shoulder_strength"], t["linear_strength"], t["linear_angle"], t["toe_strength"],
                       t["toe_numerator"], t["toe_denominator"]],
            "white_point": t["linear_white_point"], "border": 0}


def pattern(w, h):
    """A dark ramp with a bright block and a bright line, so that the bloom has something to spread."""
    i, j = np.meshgrid(np.arange(w), np.arange(h))
    img = np.zeros((h, w, 4), dtype=np.uint8)
    img[..., 0] = 20 + (i * 60) // max(w - 1, 1)
    img[..., 1] = 30 + (j * 50) // max(h - 1, 1)
    img[..., 2] = 40
    block = (i >= w // 4) & (i < w // 4 + 6) & (j >= h // 3) & (j < h // 3 + 5)
    img[block] = (250, 210, 140, 0)
    img[(j == 2 * h // 3) & (i >= w // 2)] = (255, 255, 255, 0)
    img[..., 3] = 255
    return img


def main():
    if sys.argv[1] == "pattern":
        Image.fromarray(pattern(int(sys.argv[2]), int(sys.argv[3])), "RGBA").save(sys.argv[4])
        return
    if sys.argv[1] == "config":
        params = config_params(sys.argv[2], int(sys.argv[3]))
        del sys.argv[2:4]
    else:
        with open(sys.argv[2]) as f:
            params = json.load(f)
        del sys.argv[2]
    main_buf = np.asarray(Image.open(sys.argv[2]).convert("RGBA"), dtype=np.float64) / 255.0
    out = chain(params, main_buf)
    b = params["border"]
    h, w = out.shape[:2]
    out = out[b:h - b, b:w - b]
    Image.fromarray(np.round(out * 255).astype(np.uint8), "RGBA").save(sys.argv[3])


if __name__ == "__main__":
    main()
