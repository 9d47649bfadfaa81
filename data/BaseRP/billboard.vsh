// The unlit billboard program: centre + corner.x c10 + corner.y c9 + corner.z c8 through the view-projection rows
// c4 to c7; the fog factor (clip w - c35.x) / (c35.y - c35.x) to t1.x and the fog colour c33 to the second colour.
vs_2_0
def c99, 0.000001, 0, 0, 0
dcl_position v0
dcl_normal v1
dcl_texcoord v2
dcl_color v3
mad r0.xyz, v1.x, c10, v0
mad r0.xyz, v1.y, c9, r0
mad r0.xyz, v1.z, c8, r0
mov r0.w, c10.w
dp4 oPos.x, r0, c4
dp4 oPos.y, r0, c5
dp4 oPos.z, r0, c6
dp4 r1.w, r0, c7
mov oPos.w, r1.w
add r2.x, r1.w, -c35.x
add r2.y, c35.y, -c35.x
max r2.y, r2.y, c99.x
rcp r2.y, r2.y
mul oT1.x, r2.x, r2.y
mov oT0.xy, v2
mov oD0, v3
mov oD1, c33
