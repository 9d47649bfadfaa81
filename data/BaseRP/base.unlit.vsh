// The unlit mesh program: the position (x, y, z, 1), first bent by the wind (P = VP__SWAY_PARAM in c21,
// D = VP__SWAY_DIRECTION in c17, y the model height: b = saturate(y P.x - P.w), x += D.x b y P.z,
// z += D.z b y P.z, y -= b y P.y; no bend for P = (0, 0, 0, 1)), through VP__XFORM, whose rows RPcfg-base.tc
// places in c28 to c31; the first texture coordinate passed on.
vs_2_0
def c99, 0, 0, 0, 1
dcl_position v0
dcl_texcoord v1
mad r0.x, v0.y, c21.x, -c21.w
max r0.x, r0.x, c99.x
min r0.x, r0.x, c99.w
mul r0.y, r0.x, v0.y
mul r0.z, r0.y, c21.z
mad r1.x, c17.x, r0.z, v0.x
mad r1.y, -r0.y, c21.y, v0.y
mad r1.z, c17.z, r0.z, v0.z
mov r1.w, c99.w
dp4 oPos.x, r1, c28
dp4 oPos.y, r1, c29
dp4 oPos.z, r1, c30
dp4 oPos.w, r1, c31
mov oT0.xy, v1
