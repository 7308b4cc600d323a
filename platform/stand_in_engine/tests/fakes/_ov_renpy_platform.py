"""Records the platform services the engine asks for; `answers` holds what each one answers."""

calls = []
answers = {"map_key": True, "pause_audio": True, "resume_audio": True, "paused": True, "wait_for_resume": True}


def _service(name):
    def call(*arguments):
        calls.append((name,) + arguments)
        return answers[name]
    return call


map_key = _service("map_key")
pause_audio = _service("pause_audio")
resume_audio = _service("resume_audio")
paused = _service("paused")
wait_for_resume = _service("wait_for_resume")
