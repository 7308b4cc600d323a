# A compiled engine module of our own, in Cython as the engine writes its own: scale matrices.

cdef class Matrix:
    cdef public double scale

    def __init__(self, double scale):
        self.scale = scale

    def multiply(self, Matrix other):
        return Matrix(self.scale * other.scale)
