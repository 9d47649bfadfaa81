// The blur's four taps: the texture coordinate moved by the offsets in c56 to c59.
vs_1_1
dcl_position v0
dcl_texcoord v1
mov oPos, v0
add oT0, v1, c56
add oT1, v1, c57
add oT2, v1, c58
add oT3, v1, c59
