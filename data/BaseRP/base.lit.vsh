// The lit mesh program. The model-space position is first bent by the wind: with P = VP__SWAY_PARAM (c21),
// D = VP__SWAY_DIRECTION (c17) and y the model height, b = saturate(y P.x - P.w), x += D.x b y P.z,
// z += D.z b y P.z, y -= b y P.y (no bend for P = (0, 0, 0, 1)). Then through VP__XFORM (c28 to c31) to the
// clip position, through VP__WORLD (c36 to c38) to the world position; the normal through the transpose of
// VP__WORLD_INVERSE (c44 to c46) to the world normal (t2). Per vertex, to t3: the ambient c20 plus the three
// point-light slots 1 to 3, each colour c40+i x saturate((range - d) x c48+i.w) x max(0, N . L), with L the
// unit vector from the vertex to the light's position c24+i at distance d. The fog factor
// (clip w - c35.x) / (c35.y - c35.x) to t1.x and the fog colour c33 to t4; the texture coordinate to t0.
vs_2_0
def c99, 0.000001, 0, 0, 1
dcl_position v0
dcl_normal v1
dcl_texcoord v2
mad r0.x, v0.y, c21.x, -c21.w
max r0.x, r0.x, c99.y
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
dp4 r3.w, r1, c31
mov oPos.w, r3.w
dp4 r2.x, r1, c36
dp4 r2.y, r1, c37
dp4 r2.z, r1, c38
mul r4.xyz, c44.xyz, v1.x
mad r4.xyz, c45.xyz, v1.y, r4
mad r4.xyz, c46.xyz, v1.z, r4
mov oT2.xyz, r4
nrm r5.xyz, r4
mov r6.xyz, c20
add r7.xyz, c25, -r2
dp3 r7.w, r7, r7
rsq r8.x, r7.w
mul r8.y, r7.w, r8.x
mul r7.xyz, r7, r8.x
dp3 r8.z, r5, r7
max r8.z, r8.z, c99.y
add r8.w, c49.x, -r8.y
mul r8.w, r8.w, c49.w
max r8.w, r8.w, c99.y
min r8.w, r8.w, c99.w
mul r8.z, r8.z, r8.w
mad r6.xyz, c41, r8.z, r6
add r7.xyz, c26, -r2
dp3 r7.w, r7, r7
rsq r8.x, r7.w
mul r8.y, r7.w, r8.x
mul r7.xyz, r7, r8.x
dp3 r8.z, r5, r7
max r8.z, r8.z, c99.y
add r8.w, c50.x, -r8.y
mul r8.w, r8.w, c50.w
max r8.w, r8.w, c99.y
min r8.w, r8.w, c99.w
mul r8.z, r8.z, r8.w
mad r6.xyz, c42, r8.z, r6
add r7.xyz, c27, -r2
dp3 r7.w, r7, r7
rsq r8.x, r7.w
mul r8.y, r7.w, r8.x
mul r7.xyz, r7, r8.x
dp3 r8.z, r5, r7
max r8.z, r8.z, c99.y
add r8.w, c51.x, -r8.y
mul r8.w, r8.w, c51.w
max r8.w, r8.w, c99.y
min r8.w, r8.w, c99.w
mul r8.z, r8.z, r8.w
mad r6.xyz, c43, r8.z, r6
mov oT3.xyz, r6
add r9.x, r3.w, -c35.x
add r9.y, c35.y, -c35.x
max r9.y, r9.y, c99.x
rcp r9.y, r9.y
mul oT1.x, r9.x, r9.y
mov oT4, c33
mov oT0.xy, v2
