// The skinned lit mesh program: the lit mesh program (base.lit.vsh, without the wind) on the position and the normal
// blended from up to four matrices of the element's palette (matrix j in c67 + 4j to c69 + 4j, row by row, picked
// by the vertex's blend indices and weighted by its blend weights; the normal through the matrices' rotation
// part). Then the clip position through VP__XFORM (c28 to c31), the world position through VP__WORLD (c36 to c38),
// the world normal through the transpose of VP__WORLD_INVERSE (c44 to c46) to t2; per vertex, to t3, the ambient
// c20 plus the three point-light slots 1 to 3, each colour c40+i x saturate((range - d) x c48+i.w) x max(0, N . L),
// with L the unit vector from the vertex to the light's position c24+i at distance d; the fog factor
// (clip w - c35.x) / (c35.y - c35.x) to t1.x and the fog colour c33 to t4; the texture coordinate to t0.
// @array palette c67 184
vs_2_0
def c66, 4, 0, 0.000001, 1
dcl_position v0
dcl_normal v1
dcl_texcoord v2
dcl_blendindices v3
dcl_blendweight v4
mul r0, v3, c66.x
mova a0.x, r0.x
dp4 r2.x, v0, c67[a0.x]
dp4 r2.y, v0, c68[a0.x]
dp4 r2.z, v0, c69[a0.x]
dp3 r3.x, v1, c67[a0.x]
dp3 r3.y, v1, c68[a0.x]
dp3 r3.z, v1, c69[a0.x]
mul r1.xyz, r2.xyz, v4.x
mul r10.xyz, r3.xyz, v4.x
mova a0.x, r0.y
dp4 r2.x, v0, c67[a0.x]
dp4 r2.y, v0, c68[a0.x]
dp4 r2.z, v0, c69[a0.x]
dp3 r3.x, v1, c67[a0.x]
dp3 r3.y, v1, c68[a0.x]
dp3 r3.z, v1, c69[a0.x]
mad r1.xyz, r2.xyz, v4.y, r1.xyz
mad r10.xyz, r3.xyz, v4.y, r10.xyz
mova a0.x, r0.z
dp4 r2.x, v0, c67[a0.x]
dp4 r2.y, v0, c68[a0.x]
dp4 r2.z, v0, c69[a0.x]
dp3 r3.x, v1, c67[a0.x]
dp3 r3.y, v1, c68[a0.x]
dp3 r3.z, v1, c69[a0.x]
mad r1.xyz, r2.xyz, v4.z, r1.xyz
mad r10.xyz, r3.xyz, v4.z, r10.xyz
mova a0.x, r0.w
dp4 r2.x, v0, c67[a0.x]
dp4 r2.y, v0, c68[a0.x]
dp4 r2.z, v0, c69[a0.x]
dp3 r3.x, v1, c67[a0.x]
dp3 r3.y, v1, c68[a0.x]
dp3 r3.z, v1, c69[a0.x]
mad r1.xyz, r2.xyz, v4.w, r1.xyz
mad r10.xyz, r3.xyz, v4.w, r10.xyz
mov r1.w, c66.w
dp4 oPos.x, r1, c28
dp4 oPos.y, r1, c29
dp4 oPos.z, r1, c30
dp4 r3.w, r1, c31
mov oPos.w, r3.w
dp4 r2.x, r1, c36
dp4 r2.y, r1, c37
dp4 r2.z, r1, c38
mul r4.xyz, c44.xyz, r10.x
mad r4.xyz, c45.xyz, r10.y, r4
mad r4.xyz, c46.xyz, r10.z, r4
mov oT2.xyz, r4
nrm r5.xyz, r4
mov r6.xyz, c20
add r7.xyz, c25, -r2
dp3 r7.w, r7, r7
rsq r8.x, r7.w
mul r8.y, r7.w, r8.x
mul r7.xyz, r7, r8.x
dp3 r8.z, r5, r7
max r8.z, r8.z, c66.y
add r8.w, c49.x, -r8.y
mul r8.w, r8.w, c49.w
max r8.w, r8.w, c66.y
min r8.w, r8.w, c66.w
mul r8.z, r8.z, r8.w
mad r6.xyz, c41, r8.z, r6
add r7.xyz, c26, -r2
dp3 r7.w, r7, r7
rsq r8.x, r7.w
mul r8.y, r7.w, r8.x
mul r7.xyz, r7, r8.x
dp3 r8.z, r5, r7
max r8.z, r8.z, c66.y
add r8.w, c50.x, -r8.y
mul r8.w, r8.w, c50.w
max r8.w, r8.w, c66.y
min r8.w, r8.w, c66.w
mul r8.z, r8.z, r8.w
mad r6.xyz, c42, r8.z, r6
add r7.xyz, c27, -r2
dp3 r7.w, r7, r7
rsq r8.x, r7.w
mul r8.y, r7.w, r8.x
mul r7.xyz, r7, r8.x
dp3 r8.z, r5, r7
max r8.z, r8.z, c66.y
add r8.w, c51.x, -r8.y
mul r8.w, r8.w, c51.w
max r8.w, r8.w, c66.y
min r8.w, r8.w, c66.w
mul r8.z, r8.z, r8.w
mad r6.xyz, c43, r8.z, r6
mov oT3.xyz, r6
add r9.x, r3.w, -c35.x
add r9.y, c35.y, -c35.x
max r9.y, r9.y, c66.z
rcp r9.y, r9.y
mul oT1.x, r9.x, r9.y
mov oT4, c33
mov oT0.xy, v2
