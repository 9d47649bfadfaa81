// The skinned mesh program: the position blended from up to four matrices of the element's palette (matrix j in
// c67 + 4j to c69 + 4j, row by row, picked by the vertex's blend indices and weighted by its blend weights), then
// through VP__XFORM, whose rows RPcfg-base.tc places in c28 to c31; the first texture coordinate passed on.
// @array palette c67 184
vs_2_0
def c66, 4, 0, 0, 1
dcl_position v0
dcl_texcoord v1
dcl_blendindices v2
dcl_blendweight v3
mul r0, v2, c66.x
mova a0.x, r0.x
dp4 r1.x, v0, c67[a0.x]
dp4 r1.y, v0, c68[a0.x]
dp4 r1.z, v0, c69[a0.x]
mul r2.xyz, r1.xyz, v3.x
mova a0.x, r0.y
dp4 r1.x, v0, c67[a0.x]
dp4 r1.y, v0, c68[a0.x]
dp4 r1.z, v0, c69[a0.x]
mad r2.xyz, r1.xyz, v3.y, r2.xyz
mova a0.x, r0.z
dp4 r1.x, v0, c67[a0.x]
dp4 r1.y, v0, c68[a0.x]
dp4 r1.z, v0, c69[a0.x]
mad r2.xyz, r1.xyz, v3.z, r2.xyz
mova a0.x, r0.w
dp4 r1.x, v0, c67[a0.x]
dp4 r1.y, v0, c68[a0.x]
dp4 r1.z, v0, c69[a0.x]
mad r2.xyz, r1.xyz, v3.w, r2.xyz
mov r2.w, c66.w
dp4 oPos.x, r2, c28
dp4 oPos.y, r2, c29
dp4 oPos.z, r2, c30
dp4 oPos.w, r2, c31
mov oT0.xy, v1
