// The ground-decal program: PNTC vertices already in world space through VP__XFORM (the view-projection, rows c28
// to c31); the texture coordinates pass through and the vertex colour, which carries the fade, is scaled by c22.x.
vs_2_0
def c99, 1, 0, 0, 0
dcl_position v0
dcl_normal v1
dcl_texcoord v2
dcl_color v3
mov r0.xyz, v0
mov r0.w, c99.x
dp4 oPos.x, r0, c28
dp4 oPos.y, r0, c29
dp4 oPos.z, r0, c30
dp4 oPos.w, r0, c31
mov oT0.xy, v2
mul oD0, v3, c22.x
