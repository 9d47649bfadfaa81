// The unlit mesh program: the position (x, y, z, 1) through VP__XFORM, whose rows RPcfg-base.tc places in c28 to
// c31; the first texture coordinate passed on.
vs_2_0
dcl_position v0
dcl_texcoord v1
dp4 oPos.x, v0, c28
dp4 oPos.y, v0, c29
dp4 oPos.z, v0, c30
dp4 oPos.w, v0, c31
mov oT0.xy, v1
