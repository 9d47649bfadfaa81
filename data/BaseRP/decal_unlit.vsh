// The shadow-decal program: PT vertices already in world space through VP__XFORM (the view-projection, rows c28 to
// c31); the texture coordinates pass through and the colour is c22 (the shadow's red, green, blue and opacity).
vs_2_0
def c99, 1, 0, 0, 0
dcl_position v0
dcl_texcoord v1
mov r0.xyz, v0
mov r0.w, c99.x
dp4 oPos.x, r0, c28
dp4 oPos.y, r0, c29
dp4 oPos.z, r0, c30
dp4 oPos.w, r0, c31
mov oT0.xy, v1
mov oD0, c22
