# Abre el origen mediante DirectShow para el conversor; el marcador entre
# comillas de abajo se sustituye por la ruta del archivo de origen.
DirectShowSource("<%InputFile%>")
ConvertToYV12()
