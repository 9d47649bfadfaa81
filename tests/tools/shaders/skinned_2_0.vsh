// One bone per vertex: three rows of a bone matrix from the array, then the view-projection in c0 to c3.
// @array bones c20 48
vs_2_0
dcl_position v0
dcl_blendindices v1
dcl_texcoord v2
mova a0.x, v1.x
dp4 r0.x, v0, c20[a0.x]
dp4 r0.y, v0, c21[a0.x]
dp4 r0.z, v0, c22[a0.x]
mov r0.w, v0.w
m4x4 oPos, r0, c0
mov oT0, v2
